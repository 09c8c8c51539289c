// For check_packager_build.sh: a library as a fortified build makes it, whose
// copies and prints become __memcpy_chk and __printf_chk, and whose call to
// its own exported helper goes through the loader. The import check must
// refuse it and name all three.
#include <stdio.h>
#include <string.h>
__attribute__((visibility("default"))) int helper(int x) {
    return x + 1;
}
__attribute__((visibility("default"))) int entry(const char *src, size_t n) {
    char buf[16];
    memcpy(buf, src, n);
    printf("%.*s\n", (int)n, buf);
    return helper((int)n);
}
