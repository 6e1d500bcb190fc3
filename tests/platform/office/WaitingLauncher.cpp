// An office launcher that holds back until a file exists (VELMORA_TEST_START_WHEN), then becomes
// the real one: a test gets the moment between our start and the office's own start-up.

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int, char** argv) {
    const char* when = std::getenv("VELMORA_TEST_START_WHEN");
    for (int i = 0; when && access(when, F_OK) != 0 && i < 1200; ++i) usleep(50000);
    const std::string real = "/usr/lib/libreoffice/program/oosplash";
    argv[0] = const_cast<char*>(real.c_str());
    execv(real.c_str(), argv);
    return 127;
}
