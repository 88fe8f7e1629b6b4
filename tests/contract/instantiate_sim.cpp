#include "contract/contract_test.h"

namespace contract {
std::unique_ptr<Backend> MakeSimBackend();
KEL_INSTANTIATE_CONTRACTS(Sim, &MakeSimBackend);
} // namespace contract
