// Loads the library and calls its exported main, which shows the C API at
// work; scripts/demo.sh runs it.
// usage: run_main /path/to/libalgorithmHttpIotEndDecMervon.so
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char **argv) {
    void *lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int (*entry)(void) = (int (*)(void))dlsym(lib, "main");
    return entry();
}
