/*
 * The stack protector of a DLL built as the real one, on Windows, for
 * check_windows_stack_guard.sh: writes as many bytes as its argument says
 * into a 16-byte local array of the DLL, then says it returned and prints
 * the DLL's own guard. A write past the array must end in the protector's
 * trap before the function returns; the handler below names the way the
 * process ended, since a smashed return address ends it too, in a fault of
 * another kind, and wine does not always report either in the status.
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

__declspec(dllimport) size_t smash_stack(size_t length);
__declspec(dllimport) uintptr_t stack_guard(void);

static LONG CALLBACK name_the_end(EXCEPTION_POINTERS *exception) {
    DWORD code = exception->ExceptionRecord->ExceptionCode;
    printf(code == EXCEPTION_ILLEGAL_INSTRUCTION ? "stopped by a trap\n" : "stopped by the fault %08lx\n",
           (unsigned long)code);
    fflush(stdout);
    ExitProcess(3);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: stack_guard_windows LENGTH\n");
        return 2;
    }
    AddVectoredExceptionHandler(1, name_the_end);
    smash_stack((size_t)strtoull(argv[1], NULL, 10));
    printf("returned\nguard %016llx\n", (unsigned long long)stack_guard());
    return 0;
}
