// zx81list: hands the command line to the entry.
#include "basic/list_entry.h"

int main(int argc, char** argv)
{
    return run_zx81list(argc, argv);
}
