// Stands in for an unrelated library under the same name: no native methods.
int unrelated_function(void) {
    return 0;
}
