// The least a child process can be: starts and exits. Linked statically, so that starting it costs
// no dynamic loading; the baseline of isolated runs.
int main() {
    return 0;
}
