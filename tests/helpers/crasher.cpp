// A program that crashes at once: the test bed must end it without a
// debugger, so a crash in a test never holds the run.
int main() {
    int* volatile target = reinterpret_cast<int*>(16);
    *target = 1;
    return 0;
}
