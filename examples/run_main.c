// Loads the library and calls its exported main, which shows the C API at
// work; scripts/demo.sh runs it.
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: run_main /path/to/libalgorithmHttpIotEndDecMervon.so\n", stderr);
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int (*entry)(void) = (int (*)(void))dlsym(lib, "main");
    if (!entry) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    return entry();
}
