// The page's protocol: one answer per request, with the id echoed and a sentence for every failure.
#include "operations/registry.h"
#include "shell/bridge.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Stands in for App: operations with known outcomes, bound the way App's are.
class FakeOperations {
public:
    core::Result<std::string> Echo(std::string text) { return "echo: " + text; }
    core::Result<std::int64_t> Add(std::int64_t a, std::int64_t b) { return a + b; }
    core::Result<void> Nothing() { return core::Ok(); }
    core::Result<void> Refuse() { return core::Error("another maintenance operation is already running"); }
    core::Result<bool> ThrowStd() { throw std::out_of_range("vector::_M_range_check"); }
    core::Result<bool> ThrowOther() { throw 42; }
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        registry.Bind("Echo", fake, &FakeOperations::Echo, operations::Policy::Free());
        registry.Bind("Add", fake, &FakeOperations::Add, operations::Policy::Free());
        registry.Bind("Nothing", fake, &FakeOperations::Nothing, operations::Policy::Free());
        registry.Bind("Refuse", fake, &FakeOperations::Refuse, operations::Policy::Free());
        registry.Bind("ThrowStd", fake, &FakeOperations::ThrowStd, operations::Policy::Free());
        registry.Bind("ThrowOther", fake, &FakeOperations::ThrowOther, operations::Policy::Free());
    }

    FakeOperations fake;
    operations::Registry registry;
    shell::Bridge bridge{registry};
};

TEST_F(BridgeTest, SuccessEchoesTheIdAndCarriesTheResult) {
    EXPECT_EQ(bridge.Handle(R"({"id":7,"method":"Add","params":[2,40]})"),
              R"({"id":7,"ok":true,"result":42})");
    EXPECT_EQ(bridge.Handle(R"({"id":"call-9","method":"Echo","params":["Ann's PC"]})"),
              R"({"id":"call-9","ok":true,"result":"echo: Ann's PC"})");
    // An operation without a result answers null; missing params are no arguments.
    EXPECT_EQ(bridge.Handle(R"({"id":1,"method":"Nothing"})"), R"({"id":1,"ok":true,"result":null})");
}

TEST_F(BridgeTest, FailuresCarryTheOperationsSentenceUnchanged) {
    EXPECT_EQ(bridge.Handle(R"({"id":3,"method":"Refuse","params":[]})"),
              R"({"id":3,"ok":false,"error":"another maintenance operation is already running"})");
    EXPECT_EQ(bridge.Handle(R"({"id":4,"method":"DeleteEverything","params":[]})"),
              R"({"id":4,"ok":false,"error":"unknown operation: DeleteEverything"})");
    EXPECT_EQ(bridge.Handle(R"({"id":5,"method":"Add","params":[1]})"),
              R"({"id":5,"ok":false,"error":"expected 2 arguments"})");
}

TEST_F(BridgeTest, MalformedRequestsGetOneSentenceWithTheIdWhenThereIsOne) {
    struct Case {
        std::string request;
        char const* answer;
    };
    std::string const tooDeep = std::string(200, '[') + std::string(200, ']');
    Case const cases[] = {
        {"", R"({"id":null,"ok":false,"error":"invalid request: invalid JSON"})"},
        {R"({"id":1,"method":"Echo","params":["a"])",
         R"({"id":null,"ok":false,"error":"invalid request: invalid JSON"})"},
        {R"({"id":1,"method":"Echo","params":["a"]} trailing)",
         R"({"id":null,"ok":false,"error":"invalid request: invalid JSON"})"},
        {"{\"id\":1,\"method\":\"Echo\",\"params\":[\"\xff\"]}",
         R"({"id":null,"ok":false,"error":"invalid request: invalid JSON"})"},
        {tooDeep,
         R"({"id":null,"ok":false,"error":"invalid request: JSON nested more than 128 levels deep"})"},
        {R"([1,2])", R"({"id":null,"ok":false,"error":"invalid request: expected a JSON object"})"},
        {R"("Echo")", R"({"id":null,"ok":false,"error":"invalid request: expected a JSON object"})"},
        {R"({"method":"Echo","params":["a"]})",
         R"({"id":null,"ok":false,"error":"invalid request: missing id"})"},
        {R"({"id":{"n":1},"method":"Echo"})",
         R"({"id":null,"ok":false,"error":"invalid request: id must be a number or a text"})"},
        {R"({"id":null,"method":"Echo"})",
         R"({"id":null,"ok":false,"error":"invalid request: id must be a number or a text"})"},
        {R"({"id":2,"params":[]})",
         R"({"id":2,"ok":false,"error":"invalid request: method must be a non-empty text"})"},
        {R"({"id":2,"method":7})",
         R"({"id":2,"ok":false,"error":"invalid request: method must be a non-empty text"})"},
        {R"({"id":2,"method":""})",
         R"({"id":2,"ok":false,"error":"invalid request: method must be a non-empty text"})"},
        {R"({"id":2,"method":"Echo","params":{"text":"a"}})",
         R"({"id":2,"ok":false,"error":"invalid request: params must be an array"})"},
        {R"({"id":2,"method":"Echo","params":"a"})",
         R"({"id":2,"ok":false,"error":"invalid request: params must be an array"})"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(bridge.Handle(c.request), c.answer) << "request: " << c.request.substr(0, 80);
}

TEST_F(BridgeTest, AnExceptionBecomesAnInternalErrorAndTheBridgeKeepsAnswering) {
    EXPECT_EQ(bridge.Handle(R"({"id":1,"method":"ThrowStd","params":[]})"),
              R"({"id":1,"ok":false,"error":"internal error: vector::_M_range_check"})");
    EXPECT_EQ(bridge.Handle(R"({"id":2,"method":"ThrowOther","params":[]})"),
              R"({"id":2,"ok":false,"error":"internal error"})");
    EXPECT_EQ(bridge.Handle(R"({"id":3,"method":"Add","params":[1,1]})"), R"({"id":3,"ok":true,"result":2})");
}

TEST(BridgeEvents, AnEventIsItsNameThenItsData) {
    core::Json data = core::Json::object();
    data["packageId"] = "Valve.Steam";
    data["line"] = "Downloading \"1.2\"\n";
    EXPECT_EQ(
        shell::Bridge::EventText("update:progress", data),
        R"({"event":"update:progress","data":{"packageId":"Valve.Steam","line":"Downloading \"1.2\"\n"}})");
}

} // namespace
