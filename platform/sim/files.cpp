// Files on the simulated desktop: the real files of the machine that runs
// the simulation, named as they are.
#include <cstdio>
#include <sys/stat.h>

#include "platform/platform.h"

std::FILE* SysOpenFile(const char* name, const char* mode) {
    return name && *name ? std::fopen(name, mode) : nullptr;
}

bool SysReplaceFile(const char* from, const char* to) {
    return from && to && *from && *to && std::rename(from, to) == 0;
}

bool SysDeleteFile(const char* name) { return name && *name && std::remove(name) == 0; }

bool SysIsFolder(const char* name) {
    struct stat info;
    return name && *name && ::stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}
