#include "wizard/ListSearch.h"

#include "settings/CompressorList.h"

#include <QComboBox>

int FindStringFrom1(const QComboBox* list, const std::string& prefix) {
    const int count = list->count();
    for (int step = 1; step <= count; ++step) {
        const int i = step % count;
        if (DescriptionBeginsWith(list->itemText(i).toStdString(), prefix)) return i;
    }
    return -1;
}
