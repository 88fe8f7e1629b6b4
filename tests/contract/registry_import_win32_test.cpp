// The .reg file written for a recovery record is what Windows' own reg.exe imports: the exported values come
// back with their type and data.
#include "contract/contract_test.h"
#include "registryreview/care.h"
#include "sysproc/cmd.h"

namespace contract {

TEST_P(RegistryContract, RegImportTakesBackAnExportedRecord) {
    std::string const root = R"(Software\KelmiraExportTest\)" + std::to_string(pc.clock.UniqueUnixNanos());
    struct Case {
        std::string valueName;
        std::uint32_t type;
        std::string command;
        std::string valueData;
        platform::RegValue want;
    };
    std::string const longCommand =
        R"(%ProgramFiles%\Some Vendor\A "quoted" tool\with a long name\tool.exe,0)";
    Case const cases[] = {
        {"", platform::kRegSz, R"(C:\Program Files\App\app.exe)", "",
         platform::RegValue::String(R"(C:\Program Files\App\app.exe)")},
        {R"(C:\Path\with "quotes"\x.dll)", platform::kRegDword, R"(C:\Path\with "quotes"\x.dll)", "3",
         platform::RegValue::Dword(3)},
        {"DisplayIcon", platform::kRegExpandSz, longCommand, "",
         platform::RegValue::ExpandString(longCommand)},
        {"Ünïcode", platform::kRegSz, "C:\\Prögramme\\ß.exe", "",
         platform::RegValue::String("C:\\Prögramme\\ß.exe")},
    };
    std::string const file = At("export.reg");
    for (Case const& c : cases) {
        models::RegistryReviewEntry entry;
        entry.key = "HKEY_CURRENT_USER\\" + root;
        entry.valueName = c.valueName;
        entry.valueType = c.type;
        entry.command = c.command;
        entry.valueData = c.valueData;
        auto bytes = registryreview::ExportBytes(entry);
        ASSERT_TRUE(bytes) << bytes.error().Message();
        {
            auto writer = pc.files.Create(file, platform::CreateMode::Truncate);
            ASSERT_TRUE(writer);
            ASSERT_TRUE((*writer)->Write(*bytes));
            ASSERT_TRUE((*writer)->Close());
        }
        auto run =
            sysproc::HiddenCmd(pc.runner, sysproc::SystemTool(pc.environment, "reg.exe"), {"import", file})
                .Run();
        ASSERT_TRUE(run) << run.error().Message();
        auto value =
            pc.registry.Query(platform::Hive::CurrentUser, root, c.valueName, platform::RegView::Default);
        ASSERT_TRUE(value) << c.valueName << ": " << value.error().text;
        EXPECT_EQ(*value, c.want) << c.valueName;
    }
    (void)pc.registry.DeleteTree(platform::Hive::CurrentUser, root, platform::RegView::Default);
}

} // namespace contract
