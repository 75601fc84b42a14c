// The program that the test programs' precompiled headers are made for (see qel_add_gtests): it
// has their flags, so the headers it precompiles are valid for them.
int main() {
    return 0;
}
