// The base of every contract suite: one backend per test, made by the factory the instantiation names.
// Each suite runs twice in the full test run: on the simulated PC natively, and on Win32 under Wine.
#pragma once

#include "contract/backend.h"
#include "core/ids.h"
#include "core/winpath.h"

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace contract {

// The parameter of every suite: the backend's factory and its name, which gtest prints in test names.
struct BackendParam {
    BackendFactory make;
    char const* name;
};

inline void PrintTo(BackendParam const& param, std::ostream* out) {
    *out << param.name;
}

class ContractTest : public ::testing::TestWithParam<BackendParam> {
protected:
    std::unique_ptr<Backend> backend = GetParam().make();
    platform::Platform& pc = backend->Platform();
    std::string const scratch = backend->Scratch();

    std::string At(std::string const& relative) const { return core::winpath::Join(scratch, relative); }
};

// Each suite is its own fixture type so that gtest names it; the instantiation files list them all.
class FilesContract : public ContractTest {};
class RegistryContract : public ContractTest {};
class EnvironmentContract : public ContractTest {};
class ClockAndCryptoContract : public ContractTest {};
class ProcessesContract : public ContractTest {};
class RunnerContract : public ContractTest {};
class AtomicFileContract : public ContractTest {};
class PathSafetyContract : public ContractTest {};
class CleanRulesContract : public ContractTest {};
class CleanerContract : public ContractTest {};
class StartupMoveContract : public ContractTest {};

} // namespace contract

// Names each instance after its backend instead of the factory's address.
#define KEL_CONTRACT_NAME(prefix)                                                                            \
    [](::testing::TestParamInfo<::contract::BackendParam> const&) {                                          \
        return #prefix;                                                                                      \
    }

// Runs every suite against one backend; `prefix` names the backend in the test names ("Sim", "Win32").
#define KEL_INSTANTIATE_CONTRACTS(prefix, factory)                                                           \
    INSTANTIATE_TEST_SUITE_P(prefix, FilesContract,                                                          \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, RegistryContract,                                                       \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, EnvironmentContract,                                                    \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, ClockAndCryptoContract,                                                 \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, ProcessesContract,                                                      \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, RunnerContract,                                                         \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, PathSafetyContract,                                                     \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, CleanRulesContract,                                                     \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, CleanerContract,                                                        \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, AtomicFileContract,                                                     \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix));                                                     \
    INSTANTIATE_TEST_SUITE_P(prefix, StartupMoveContract,                                                    \
                             ::testing::Values(::contract::BackendParam{factory, #prefix}),                  \
                             KEL_CONTRACT_NAME(prefix))
