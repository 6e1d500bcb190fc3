// A mover as a pod of the Job runs it: puts one finished video under its numbered name with the
// same move velmora-batch uses, and says which pid it had and which name it got.

#include "platform/disk/FileMove.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const NumberedMove moved = MoveToFreeName(argv[1], argv[2], 10000);
    std::printf("pid %d %s\n", int(getpid()), moved.path.empty() ? std::strerror(moved.error) : moved.path.c_str());
    return moved.path.empty() ? 1 : 0;
}
