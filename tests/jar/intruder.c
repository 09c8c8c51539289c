// The other user's library in the rename race of check_jar.sh: loaded into
// a JVM, its constructor leaves the file RAN_MARK, which the check looks for.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void ran(void) {
    close(open(RAN_MARK, O_CREAT | O_WRONLY, 0666));
}
