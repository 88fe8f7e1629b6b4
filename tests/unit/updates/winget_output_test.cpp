// The package manager's output as the updates area reads it, in the tool's own layouts (CR LF, padding
// by display width, spinners and progress bars), and the collector of installer output.
#include "updates/collector.h"
#include "updates/winget_output.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using updates::ParseUpgradeTable;

std::string Crlf(std::vector<std::string> const& lines) {
    std::string out;
    for (auto const& line : lines)
        out += line + "\r\n";
    return out;
}

std::string const kHeading = "Name             Id                       Version        Available      Source";
std::string const kRule = std::string(kHeading.size(), '-');

std::string Ids(std::vector<models::SoftwareUpdate> const& updates) {
    std::string out;
    for (auto const& update : updates)
        out += (out.empty() ? "" : " ") + update.id + "=" + update.currentVersion + ">" +
               update.latestVersion + (update.isBlocked ? "!" : "");
    return out;
}

struct UpgradeCase {
    std::string name;
    std::string output;
    std::string ids;   // the rows read ("id=current>latest", "!" when blocked)
    std::string error; // or the start of the error
};

TEST(WingetOutputTest, UpgradeTablesParseOrFailAsAWhole) {
    std::vector<UpgradeCase> const cases = {
        {"two tables merged, a package in both listed once",
         Crlf(
             {kHeading, kRule,
              "Notepad++        Notepad++.Notepad++      8.6.9          8.7.1          winget",
              "Google Chrome    Google.Chrome            150.0.7871.187 151.0.7922.109 winget",
              "3 upgrades available.", "",
              "The following packages have an upgrade available, but require explicit targeting for upgrade:",
              "Name    Id              Version  Available Source",
              "-------------------------------------------------",
              "Discord Discord.Discord 1.0.9244 1.0.9251  winget",
              "Chrome  google.chrome   150.0    151.0     winget",
              "1 package(s) have version numbers that cannot be determined. Use --include-unknown to see all "
              "results."}),
         "Notepad++.Notepad++=8.6.9>8.7.1 Google.Chrome=150.0.7871.187>151.0.7922.109 "
         "Discord.Discord=1.0.9244>1.0.9251",
         ""},
        {"a cut Id refuses the list",
         Crlf({kHeading, kRule,
               "Visual C++ 2015  Microsoft.VC++2015-2022R… 14.30.30704.0  14.31.30818.0  winget"}),
         "", "WinGet truncated a package ID or version"},
        {"a cut name is fine",
         Crlf({kHeading, kRule,
               "Visual C++ 2015… Microsoft.VCRedist.2015  14.30.30704.0  14.31.30818.0  winget"}),
         "Microsoft.VCRedist.2015=14.30.30704.0>14.31.30818.0", ""},
        {"a version range is listed, blocked",
         Crlf({kHeading, kRule,
               "Everything       voidtools.Everything     < 3.0          1.4.1.1026     winget"}),
         "voidtools.Everything=< 3.0>1.4.1.1026!", ""},
        {"a range with a word after it is not a range",
         Crlf({kHeading, kRule,
               "Everything       voidtools.Everything     < 3.0 beta     1.4.1.1026     winget"}),
         "", "could not parse a WinGet version range"},
        {"a version with a blank in it",
         Crlf({kHeading, kRule,
               "Everything       voidtools.Everything     3.0 beta       1.4.1.1026     winget"}),
         "", "could not parse a WinGet package row"},
        {"an identifier without a dot",
         Crlf({kHeading, kRule,
               "Everything       Everything               1.4            1.4.1.1026     winget"}),
         "", "could not parse a WinGet package row"},
        {"East Asian wide names before the Id column",
         Crlf({"Name         Id              Version Available Source",
               "----------------------------------------------------",
               "微信 WeChat  Tencent.WeChat  3.9.10  3.9.12    winget",
               "カカオトーク Kakao.KakaoTalk 4.1.0   4.2.0     winget"}),
         "Tencent.WeChat=3.9.10>3.9.12 Kakao.KakaoTalk=4.1.0>4.2.0", ""},
        {"spinner frames and escapes before and inside the table",
         "\r   \b-\b\\\b|\b/\b \r" + Crlf({"\x1b[2K" + kHeading, kRule,
                                           "Notepad++        Notepad++.Notepad++      8.6.9          8.7.1   "
                                           "       \x1b[32mwinget\x1b[0m"}),
         "Notepad++.Notepad++=8.6.9>8.7.1", ""},
        {"the current no-upgrade wording",
         Crlf({"No available upgrade found.",
               "No newer package versions are available from the configured sources."}),
         "", ""},
        {"the older no-upgrade wording", Crlf({"No applicable upgrade found."}), "", ""},
        {"German headings",
         Crlf({"Name      ID                  Version Verfügbar Quelle",
               "-------------------------------------------------",
               "Notepad++ Notepad++.Notepad++ 8.6.9   8.7.1     winget", "1 Aktualisierungen verfügbar."}),
         "",
         "could not recognize the WinGet update list; this parser currently requires English table "
         "headings."},
        {"nothing at all", "", "", "could not recognize the WinGet update list"},
    };
    for (auto const& test : cases) {
        auto const parsed = ParseUpgradeTable(test.output);
        if (test.error.empty()) {
            ASSERT_TRUE(parsed) << test.name << ": " << parsed.error().Message();
            EXPECT_EQ(Ids(*parsed), test.ids) << test.name;
        } else {
            ASSERT_FALSE(parsed) << test.name;
            EXPECT_TRUE(parsed.error().Message().starts_with(test.error))
                << test.name << ": " << parsed.error().Message();
        }
    }
}

TEST(WingetOutputTest, RangeRowsCarryTheirReason) {
    auto const parsed = ParseUpgradeTable(Crlf(
        {kHeading, kRule, "Everything       voidtools.Everything     >= 1.0         1.4.1.1026     winget"}));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].blockReason, updates::kVersionRangeReason);
    EXPECT_EQ((*parsed)[0].source, "winget");
}

struct PinCase {
    std::string name;
    std::string output;
    std::string pins; // lower case, space-separated
    std::string error;
};

TEST(WingetOutputTest, PinListsParseOrFail) {
    std::vector<PinCase> const cases = {
        {"no pins", Crlf({"There are no pins configured."}), "", ""},
        {"the current layout",
         Crlf({"Name      Id                  Version Source Pin type",
               "----------------------------------------------",
               "VLC       VideoLAN.VLC        3.0.20  winget Pinning",
               "Notepad++ Notepad++.Notepad++ 8.6.9   winget Blocking"}),
         "notepad++.notepad++ videolan.vlc", ""},
        {"the preview layout without names",
         Crlf({"Id                                       Source Version Pin type",
               "----------------------------------------------------------------",
               "Microsoft.VisualStudio.2019.Professional winget Pinning",
               "VMware.WorkstationPro                    winget Gating  16.*"}),
         "microsoft.visualstudio.2019.professional vmware.workstationpro", ""},
        {"wide names before the Id column",
         Crlf({"Name        Id             Version Source Pin type",
               "-----------------------------------------------",
               "微信WeChat  Tencent.WeChat 3.9.10  winget Pinning"}),
         "tencent.wechat", ""},
        {"a cut identifier",
         Crlf({"Name Id           Version Source Pin type", "----------------------------------------",
               "VLC  VideoLAN.VL… 3.0.20  winget Pinning"}),
         "", "cannot parse package pins; no pin restrictions were ignored"},
        {"German output",
         Crlf({"Name ID           Version Quelle Pin-Typ", "---------------------------------------",
               "VLC  VideoLAN.VLC 3.0.20  winget Pinning"}),
         "", "could not read package pins; unsupported or incomplete WinGet output"},
    };
    for (auto const& test : cases) {
        auto const parsed = updates::ParsePins(test.output);
        if (test.error.empty()) {
            ASSERT_TRUE(parsed) << test.name << ": " << parsed.error().Message();
            std::string joined;
            for (auto const& pin : *parsed)
                joined += (joined.empty() ? "" : " ") + pin;
            EXPECT_EQ(joined, test.pins) << test.name;
        } else {
            ASSERT_FALSE(parsed) << test.name;
            EXPECT_EQ(parsed.error().Message(), test.error) << test.name;
        }
    }
}

TEST(WingetOutputTest, InstalledVersionIsExactOrRefused) {
    struct Case {
        std::string output;
        std::string version; // or the error
    };
    std::vector<Case> const cases = {
        {Crlf({"Name   Id                 Version Source", "-----------------------------------------",
               "zoxide ajeetdsouza.zoxide 0.10.0  winget"}),
         "0.10.0"},
        {Crlf({"Name Id         Version Available Source", "----------------------------------------",
               "xh   ducaale.xh 0.24.1  0.26.1    winget"}),
         "0.24.1"},
        {Crlf({"Name   Id                 Version Source", "-----------------------------------------",
               "zoxide ajeetdsouza.zoxide Unknown winget"}),
         "installed version is unknown or truncated"},
        {Crlf({"Name        Id                                     Version    Source",
               "--------------------------------------------------------------------",
               "Build Tools Microsoft.VisualStudio.2022.BuildTools > 17.14.37 winget"}),
         "installed version is unknown or truncated"},
        {Crlf({"No installed package found matching input criteria."}),
         "exact installed package version was not found"},
    };
    std::vector<std::string> const ids = {"ajeetdsouza.zoxide", "DUCAALE.XH", "ajeetdsouza.zoxide",
                                          "Microsoft.VisualStudio.2022.BuildTools", "Xyzzy.NoSuch"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const version = updates::ParseInstalledVersion(cases[i].output, ids[i]);
        EXPECT_EQ(version ? *version : version.error().Message(), cases[i].version) << i;
    }
}

TEST(WingetOutputTest, StagesFollowTheFirstMatchingWord) {
    std::vector<std::pair<std::string, std::string>> const cases = {
        {"Installer failed with exit code: 1603", "error"},
        {"Successfully verified installer hash", "verifying"},
        {"Successfully installed", "done"},
        {"Downloading https://x/setup.exe", "downloading"},
        {"  \xE2\x96\x88\xE2\x96\x92  1.2 MB / 4.8 MB", "downloading"},
        {"Extracting archive...", "extracting"},
        {"Starting package install...", "installing"},
        {"Found Notepad++ [Notepad++.Notepad++]", "progress"},
    };
    for (auto const& [line, stage] : cases)
        EXPECT_EQ(updates::DetectStage(line), stage) << line;
}

TEST(WingetOutputTest, CollectorSplitsCleansCutsAndCollapsesProgress) {
    std::vector<models::SoftwareUpdateProgressEvent> events;
    updates::OutputCollector collector(
        "Notepad++.Notepad++",
        [&](models::SoftwareUpdateProgressEvent const& event) { events.push_back(event); });
    std::string const bar = "\r\x1b[0G  \xE2\x96\x88\xE2\x96\x92\xE2\x96\x92  ";
    collector.Feed(
        "Found Notepad++ [Notepad++.Notepad++] Version 8.7.1\r\nDownloading https://x/setup.exe\r\n");
    collector.Feed(bar + "1.6 MB / 4.8 MB" + bar + "3.2 MB");
    collector.Feed(" / 4.8 MB" + bar + "4.8 MB / 4.8 MB\r\n\b-\b\\\b|\b/\b \rSuccessfully installed");
    std::string const log = collector.Finish();

    ASSERT_EQ(events.size(), 7u); // every redraw reaches the page
    EXPECT_EQ(events[2].line, "\xE2\x96\x88\xE2\x96\x92\xE2\x96\x92  1.6 MB / 4.8 MB");
    EXPECT_EQ(events[2].stage, "downloading");
    EXPECT_EQ(events[5].line, "-\\|/");
    EXPECT_EQ(events[6].stage, "done");
    // The log keeps the last drawing of the bar and the spinner's place.
    EXPECT_EQ(log, "Found Notepad++ [Notepad++.Notepad++] Version 8.7.1\nDownloading https://x/setup.exe\n"
                   "-\\|/\nSuccessfully installed");
}

TEST(WingetOutputTest, CollectorBoundsLinesAndPendingText) {
    std::vector<std::string> lines;
    updates::OutputCollector collector("a.b", [&](auto const& event) { lines.push_back(event.line); });
    // A line of 4,095 ASCII bytes and a wide character: cut before the character, not inside it.
    collector.Feed(std::string(4095, 'x') + "\xE6\x97\xA5" + "tail\n");
    // No line end for more than 8,192 bytes: taken as a line of its own, then cut.
    collector.Feed(std::string(9000, 'y'));
    for (int i = 0; i < 600; ++i)
        collector.Feed("line " + std::to_string(i) + "\n");
    std::string const log = collector.Finish();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(4095, 'x'));
    EXPECT_EQ(lines[1], std::string(4096, 'y'));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 499); // the last 500 lines
    EXPECT_TRUE(log.ends_with("line 599"));
}

TEST(WingetOutputTest, PackageIdentifierRule) {
    EXPECT_TRUE(updates::ValidPackageId("Notepad++.Notepad++"));
    EXPECT_TRUE(updates::ValidPackageId("7zip.7zip"));
    EXPECT_TRUE(updates::ValidPackageId("a." + std::string(198, 'b')));
    EXPECT_FALSE(updates::ValidPackageId("a." + std::string(199, 'b')));
    EXPECT_FALSE(updates::ValidPackageId("Everything"));
    EXPECT_FALSE(updates::ValidPackageId(".NET.Runtime"));
    EXPECT_FALSE(updates::ValidPackageId("Git.Git --force"));
    EXPECT_FALSE(updates::ValidPackageId("Git.Git;calc"));
}

} // namespace
