#include "contract/contract_test.h"

namespace contract {
std::unique_ptr<Backend> MakeWin32Backend();
KEL_INSTANTIATE_CONTRACTS(Win32, &MakeWin32Backend);
} // namespace contract
