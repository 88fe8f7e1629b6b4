// Prints the operations of the page that are not bound yet, one per line, for tracking progress. Not a test:
// an unbound name is work still to do, not a fault.
#include "app/composition.h"
#include "facade/operation_names.h"
#include "support/test_pc.h"

#include <algorithm>
#include <iostream>

int main() {
    TestPc pc;
    app::Composition kelmira(pc.Platform());
    auto const bound = kelmira.Operations().Names();
    int unbound = 0;
    for (auto const name : kOperationNames) {
        if (std::find(bound.begin(), bound.end(), name) == bound.end()) {
            std::cout << name << '\n';
            ++unbound;
        }
    }
    std::cout << unbound << " of " << kOperationNames.size() << " operations are not bound yet\n";
}
