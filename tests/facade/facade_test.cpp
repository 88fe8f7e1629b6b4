/*
 * Drives the app facade only by operation name through its registry, the way the page does, on the
 * simulated PC that the FacadeTest fixture builds. Each test passes a JSON argument array and
 * checks either the exact error sentence or the result. It also checks what the simulation
 * recorded: tool runs, shell calls, registry values, files and host dialogs. Test hooks set the
 * diagnostic recording flag or hold the maintenance gate, and a test that uses them clears or
 * releases them before the calls that follow. Tests that call startup with a RecordingHost call
 * shutdown before that host leaves scope.
 */
#include "facade/facade_test.h"

#include "facade/operation_names.h"

#include <algorithm>
#include <set>

namespace {

// Full key of the per-executable compatibility layers, written with its HKCU prefix because it is
// passed to reg as one argument and also used to read the simulated registry back after reg has
// run.
std::string const kLayers = R"(HKCU\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";

} // namespace

TEST_F(FacadeTest, EveryBoundNameIsAKnownOperationAndNoneIsBoundTwice) {
    // Building a set collapses repeats, so a set smaller than the list means the list names some
    // operation twice.
    std::set<std::string_view> const known(kOperationNames.begin(), kOperationNames.end());
    EXPECT_EQ(known.size(), kOperationNames.size()) << "the list repeats a name";
    // Only names bound in the registry are checked, so a listed operation that is not bound yet
    // passes here.
    for (auto const& name : registry.Names())
        EXPECT_TRUE(known.contains(name)) << name << " is bound but is not an operation of the page";
    EXPECT_TRUE(registry.Duplicates().empty());
    // A name outside the table fails with a sentence that echoes the name.
    EXPECT_EQ(ErrorOf("NoSuchOperation", Args()), "unknown operation: NoSuchOperation");
}

// The gate and the recording refusals are declared where each operation is bound; this holds them against
// the agreed lists, so a new operation cannot forget its gate or word its refusal differently.
TEST_F(FacadeTest, EveryBoundOperationDeclaresTheAgreedPolicy) {
    // Membership in this set decides which bound operations must take the maintenance gate; every
    // other bound operation must not take it.
    std::set<std::string_view> const gated(kGatedOperations.begin(), kGatedOperations.end());
    for (auto const& entry : registry.Entries()) {
        EXPECT_EQ(entry.policy.TakesGate(), gated.contains(entry.name)) << entry.name;
        // Looks up the agreed refusal by operation name; a name absent from the list expects an
        // empty refusal, so an operation cannot declare a refusal that was never agreed.
        auto const refusal = std::find_if(kRecordingRefusals.begin(), kRecordingRefusals.end(),
                                          [&](auto const& row) { return row.first == entry.name; });
        std::string_view const expected = refusal == kRecordingRefusals.end() ? "" : refusal->second;
        EXPECT_EQ(entry.policy.RecordingRefusal(), expected) << entry.name;
        // Retired operations fail with a fixed sentence (see the retired-operations test), so none
        // of them may declare the gate.
        if (entry.retired) {
            EXPECT_FALSE(entry.policy.TakesGate()) << entry.name;
        }
    }
}

// Checks the order of steps inside a gated call: arguments first, then the recording refusal, then
// the gate, and that no refusal leaves the gate held.
TEST_F(FacadeTest, RecordingRefusalComesBeforeTheGateAndLeavesItFree) {
    facade.SetRecordingForTest(true);
    // While recording, the gate itself answers "maintenance is paused while diagnostic evidence is
    // recorded"; getting the operation's own sentence instead shows that its refusal is checked
    // before the gate is asked.
    EXPECT_EQ(ErrorOf("ExecuteCleanupWithMode", core::Json::array({core::Json::array(), "permanent"})),
              "cleanup execution is blocked while a Bellmark diagnostic session is active");
    EXPECT_EQ(ErrorOf("QuickClean", Args(std::vector<std::string>{"user_temp"})),
              "cleanup execution is blocked while a Bellmark diagnostic session is active");
    // Cleared here so that the later calls in this test meet only the held gate.
    facade.SetRecordingForTest(false);
    // A bad argument is refused before any policy: the gate is never touched.
    {
        // The lease keeps the gate taken until the end of this block; ASSERT stops the test if it
        // could not be taken.
        auto held = facade.HoldGateForTest();
        ASSERT_TRUE(held);
        // Mode 7 is a number where a mode word is expected; the error names it instead of giving
        // the gate's busy sentence, so arguments are validated before the gate.
        EXPECT_EQ(ErrorOf("ExecuteCleanupWithMode", core::Json::array({core::Json::array(), 7})),
                  "unknown cleanup mode: 7");
    }
    // Succeeds only if the held lease was released at the end of the block and none of the
    // refusals above kept the gate.
    EXPECT_TRUE(facade.beginMaintenance());
}

TEST_F(FacadeTest, RetiredOperationsFailWithTheirSentences) {
    // Each retired operation paired with the exact sentence it must return.
    std::pair<char const*, char const*> const cases[] = {
        {"ApplyGamingProfile",
         "blanket gaming profiles have been retired; use Gaming centre to review individual "
         "settings with original-value recovery"},
        {"CleanLeftoverFolder", "use the reviewed uninstall workflow to select and remove leftovers"},
        {"RestoreGuidedChange",
         "this diagnostic note does not contain a reversible change; restore the setting "
         "from its original control"},
        {"TrimWorkingSetMemory",
         "select background processes in Gaming centre; blanket RAM trimming is no longer supported"},
        {"UpgradeAllSoftwarePackages", "select and review the updates you want in Apps & updates"},
    };
    // The argument is arbitrary: a retired operation answers with its sentence whatever it is
    // given.
    for (auto const& [name, sentence] : cases)
        EXPECT_EQ(ErrorOf(name, core::Json::array({"anything"})), sentence) << name;
    // No external tool ran for any retired operation.
    EXPECT_TRUE(pc.ToolCalls().empty());
}

TEST_F(FacadeTest, ArgumentsAreCheckedBeforeAnythingRuns) {
    // An empty array given to a one-argument operation fails on the count before the value's type
    // is looked at.
    EXPECT_EQ(ErrorOf("ConfigureStartAsAdmin", Args()), "expected 1 argument");
    // The count is right, but a string is refused where a boolean is expected; arguments are
    // numbered from 1.
    EXPECT_EQ(ErrorOf("ConfigureStartAsAdmin", Args(std::string("yes"))),
              "argument 1: expected true or false");
    // A JSON object instead of an array is answered like an empty argument list.
    EXPECT_EQ(ErrorOf("OpenPathInExplorer", core::Json::object()), "expected 1 argument");
    // Extra arguments are refused too, even for an operation that takes none.
    EXPECT_EQ(ErrorOf("IsProcessElevated", Args(1)), "expected 0 arguments");
    // None of the refused calls reached reg or any other tool.
    EXPECT_TRUE(pc.ToolCalls().empty());
}

TEST_F(FacadeTest, StartAsAdminWritesAndRemovesTheCompatibilityLayerThroughReg) {
    std::string const reg = R"(C:\Windows\System32\reg.exe)";
    auto enabled = Call("ConfigureStartAsAdmin", Args(true));
    ASSERT_TRUE(enabled) << enabled.error().Message();
    // Exactly one reg run, with the executable path as a single argument even though it holds a
    // space and an apostrophe; /f makes reg overwrite without prompting.
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"reg", "add", kLayers, "/v", pc.ExePath(), "/t", "REG_SZ", "/d",
                                             "~ RUNASADMIN", "/f"}}));
    // The simulated reg applies the write, so the value can be read back from the simulated
    // registry.
    EXPECT_EQ(pc.RegistryString(kLayers, pc.ExePath()), "~ RUNASADMIN");

    // Cleared so that the next check sees only the delete run.
    pc.ClearToolCalls();
    ASSERT_TRUE(Call("ConfigureStartAsAdmin", Args(false)));
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"reg", "delete", kLayers, "/v", pc.ExePath(), "/f"}}));
    // nullopt means the value no longer exists.
    EXPECT_EQ(pc.RegistryString(kLayers, pc.ExePath()), std::nullopt);
    // Removing a value that is not there is still success: reg's failure is not reported.
    EXPECT_TRUE(Call("ConfigureStartAsAdmin", Args(false)));
}

TEST_F(FacadeTest, AFailingRegRunReportsItsOutputThenTheExitStatus) {
    // Fail mode makes every reg run in this simulation fail with its prepared output.
    pc.Builder().Tool("reg", platform::sim::ToolMode::Fail);
    // The error is reg's output followed by its exit status in parentheses.
    EXPECT_EQ(ErrorOf("ConfigureStartAsAdmin", Args(true)), "ERROR: Access is denied. (exit status 1)");
}

TEST_F(FacadeTest, TheGateNeverWaitsAndIsFreeAfterARefusal) {
    {
        auto held = facade.HoldGateForTest();
        ASSERT_TRUE(held);
        // Asking while the gate is held returns an error at once; it does not wait for the holder.
        auto second = facade.beginMaintenance();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().Message(), "another maintenance operation is already running");
    }
    // With recording on, the gate refuses with its own sentence even though nothing holds it.
    facade.SetRecordingForTest(true);
    auto paused = facade.beginMaintenance();
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error().Message(), "maintenance is paused while diagnostic evidence is recorded");
    facade.SetRecordingForTest(false);
    // Both refusals left the gate free.
    auto lease = facade.beginMaintenance();
    // Taken only if neither refusal above left the gate held.
    EXPECT_TRUE(lease);
}

TEST_F(FacadeTest, ExplorerOpensFoldersAndOnlySelectsFiles) {
    std::string const documents = R"(C:\Users\Ann\Documents)";
    // A file inside the documents folder; folders and files are opened differently below.
    pc.Builder().TextFile(documents + R"(\setup.exe)", "MZ");
    std::string const explorer = R"(C:\Windows\explorer.exe)";

    // An empty path gets its own sentence, distinct from the relative-path sentence further down.
    EXPECT_EQ(ErrorOf("OpenPathInExplorer", Args(std::string())), "target path cannot be empty");
    // The . and .. parts are resolved, so Explorer receives the plain documents folder, and it
    // receives no /select, because the target is a folder.
    ASSERT_TRUE(Call("OpenPathInExplorer", Args(std::string(R"(C:\Users\Ann\Desktop\..\Documents\.)"))));
    // A file is shown by selecting it inside its folder.
    ASSERT_TRUE(Call("OpenPathInExplorer", Args(documents + R"(\setup.exe)")));
    // Both runs are recorded in order; the /select, switch and the file path are separate
    // arguments.
    EXPECT_EQ(pc.ToolCalls(),
              (ToolCallList{{"explorer", documents}, {"explorer", "/select,", documents + R"(\setup.exe)"}}));

    // Cleared so that the final check covers only the refused paths below.
    pc.ClearToolCalls();
    // A relative path is quoted in its refusal, while a missing absolute path is named without
    // quotes.
    EXPECT_EQ(ErrorOf("OpenPathInExplorer", Args(std::string(R"(Documents)"))),
              R"(open in Explorer: "Documents" is not an absolute path)");
    EXPECT_EQ(ErrorOf("OpenPathInExplorer", Args(std::string(R"(C:\Users\Ann\Nowhere)"))),
              R"(open in Explorer: C:\Users\Ann\Nowhere does not exist)");
    // A share would make Explorer contact its host with the user's network credentials.
    for (char const* network : {R"(\\host\share\folder)", R"(//host/share)", R"(\\?\UNC\host\share)"})
        EXPECT_EQ(ErrorOf("OpenPathInExplorer", Args(std::string(network))),
                  std::string("open in Explorer: \"") + network + "\" is not a path on this PC");
    // None of the refused paths, local or network, reached Explorer.
    EXPECT_TRUE(pc.ToolCalls().empty());
}

TEST_F(FacadeTest, OnlyWebAddressesReachTheBrowser) {
    // Scheme matching is case-sensitive: upper-case HTTPS is refused along with other schemes and
    // the empty string, and each sentence echoes the URL exactly as given.
    std::pair<char const*, char const*> const refused[] = {
        {"HTTPS://example.com", "invalid URL protocol: HTTPS://example.com"},
        {"ftp://example.com/file", "invalid URL protocol: ftp://example.com/file"},
        {"file:///C:/Windows/System32/calc.exe",
         "invalid URL protocol: file:///C:/Windows/System32/calc.exe"},
        {"", "invalid URL protocol: "},
    };
    for (auto const& [url, sentence] : refused)
        EXPECT_EQ(ErrorOf("OpenExternalURL", Args(std::string(url))), sentence) << url;
    // Accepted addresses go to the shell, not through a tool run.
    ASSERT_TRUE(Call("OpenExternalURL", Args(std::string("https://example.com/help"))));
    ASSERT_TRUE(Call("OpenExternalURL", Args(std::string("http://example.com"))));
    // Each address is opened with the open verb, unchanged and with no parameters.
    EXPECT_EQ(pc.Sim().Shell().Calls(),
              (std::vector<platform::sim::ShellCall>{{"open", "https://example.com/help", {}},
                                                     {"open", "http://example.com", {}}}));
}

TEST_F(FacadeTest, RestartAsAdminStartsTheExactPathElevatedThenQuits) {
    // The facade must be started with a host before RestartAsAdmin, because the call ends by
    // asking that host to quit.
    RecordingHost host;
    facade.startup(host);
    // The shell is declined first: this instance keeps running and nothing quits.
    pc.Sim().Shell().SetDeclineElevation(true);
    // A declined elevation prompt becomes an error carrying the shell's message.
    EXPECT_EQ(ErrorOf("RestartAsAdmin", Args()),
              "administrator restart did not complete: The operation was canceled by the user");
    pc.Sim().Shell().SetDeclineElevation(false);
    ASSERT_TRUE(Call("RestartAsAdmin", Args()));
    // The path holds an apostrophe; it reaches the shell unchanged, not inside any script.
    EXPECT_EQ(pc.Sim().Shell().Calls(), (std::vector<platform::sim::ShellCall>{{"runas", pc.ExePath(), {}}}));
    // The quit request comes from one of the App's own tasks, so the test waits for it (at most
    // ten seconds).
    ASSERT_TRUE(host.WaitForQuits(1));
    // Exactly one quit: the declined attempt did not ask to quit.
    EXPECT_EQ(host.Quits(), 1);
    // Shuts the facade down while host is still alive.
    facade.shutdown();
}

TEST_F(FacadeTest, OpenConfigFolderCreatesTheDataFolderAndOpensIt) {
    // The data folder does not exist in the simulated PC beforehand; the call must create it.
    ASSERT_TRUE(Call("OpenConfigFolder", Args()));
    std::string const folder = R"(C:\Users\Ann\AppData\Local\Kelmira)";
    // Lstat succeeds here only because the call created the folder.
    EXPECT_TRUE(pc.Platform().files.Lstat(folder));
    // Opened as a folder, without /select,.
    EXPECT_EQ(pc.ToolCalls(), (ToolCallList{{"explorer", folder}}));
}

TEST_F(FacadeTest, IsProcessElevatedFollowsTheToken) {
    // The simulated token starts unelevated, and the result is a JSON boolean.
    EXPECT_EQ(*Call("IsProcessElevated", Args()), core::Json(false));
    // Changing the token between calls changes the answer, so elevation is read on each call.
    pc.Builder().Elevated(true);
    EXPECT_EQ(*Call("IsProcessElevated", Args()), core::Json(true));
}

namespace {

// Implements both close-guard interfaces in one object; each flag makes its method fail with a
// fixed message that the dialog text then embeds.
class ScriptedCollaborators : public app::ITimerRequests, public app::IGameSessionSwitch {
public:
    core::Result<void> ReleaseTimerRequests() override {
        if (timerFails)
            return core::Error("timer resolution could not be restored");
        return core::Ok();
    }
    core::Result<void> Disable() override {
        if (sessionFails)
            return core::Error("priority of game.exe could not be restored");
        return core::Ok();
    }
    bool timerFails = false;
    bool sessionFails = false;
};

} // namespace

TEST_F(FacadeTest, TheCloseGuardKeepsTheWindowWhileSomethingCannotBeUndone) {
    RecordingHost host;
    ScriptedCollaborators collaborators;
    // Both interfaces point at the same object; they are set before startup, and the object lives
    // until after shutdown.
    facade.SetCloseGuardCollaborators(&collaborators, &collaborators);
    facade.startup(host);

    collaborators.timerFails = true;
    // True keeps the window open: a failed timer release must not let it close.
    EXPECT_TRUE(facade.beforeClose());
    collaborators.timerFails = false;
    collaborators.sessionFails = true;
    // The same holds for a failed priority restore.
    EXPECT_TRUE(facade.beforeClose());
    collaborators.sessionFails = false;
    // With both collaborators succeeding the window may close, and no dialog is added.
    EXPECT_FALSE(facade.beforeClose());

    auto const dialogs = host.Dialogs();
    // One dialog per failed close attempt, in the order the attempts happened.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Timer request needs attention");
    // The message is the collaborator's error, a full stop, then the instruction for that failure.
    EXPECT_EQ(dialogs[0].message,
              "timer resolution could not be restored. Retry Release timer request in Gaming "
              "centre before closing.");
    EXPECT_EQ(dialogs[1].title, "CPU priority restoration needs attention");
    EXPECT_EQ(dialogs[1].message,
              "priority of game.exe could not be restored. Return to Gaming centre and retry "
              "Disable, or close the game before closing Kelmira.");
    facade.shutdown();
}

TEST_F(FacadeTest, TheWindowIsShownAfterThePageHasLoaded) {
    // Started with a host so that the App has a window to show.
    RecordingHost host;
    facade.startup(host);
    facade.domReady(); // returns at once; the window appears from a background task
    ASSERT_TRUE(host.WaitForShows(1));
    facade.shutdown();
}

TEST_F(FacadeTest, TheRulesOfferedReplaceTheSingleProfileBrowserRules) {
    // A browser profile folder other than the default one exists, so one browser cache rule is
    // offered for it in place of fixed single-profile rules.
    pc.Builder().Folder(R"(C:\Users\Ann\AppData\Local\Google\Chrome\User Data\Profile 3)");
    auto rules = Call("GetCleanRules", Args());
    ASSERT_TRUE(rules) << rules.error().Message();
    std::vector<std::string> ids;
    for (auto const& rule : *rules)
        ids.push_back(rule["id"].get<std::string>());
    // Eleven fixed rules plus one browser rule for the profile that was found.
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 11),
              (std::vector<std::string>{"user_temp", "crash_dumps", "discord_cache", "spotify_cache",
                                        "windows_temp", "explorer_thumbnails", "directx_cache",
                                        "delivery_optimization", "recycle_bin", "shader_cache_nvidia",
                                        "shader_cache_amd"}));
    // The browser rule's id is checked only by its prefix.
    EXPECT_TRUE(ids[11].starts_with("browser_cache_"));
    // Index 8 is recycle_bin, whose target paths are sent as JSON null.
    EXPECT_EQ((*rules)[8]["targetPaths"], core::Json(nullptr));
}

TEST_F(FacadeTest, ACaptureHoldsOffMaintenanceUntilItsEvidenceIsSaved) {
    // The two values are the capture's arguments; the result carries the capture id used below.
    auto started = Call("StartBellmarkCapture", Args(5, std::string("Apex stutter")));
    ASSERT_TRUE(started) << started.error().Message();
    std::string const id = (*started)["id"].get<std::string>();
    // Recording reports true as soon as the capture has started.
    EXPECT_EQ(*Call("IsBellmarkRecording", Args()), core::Json(true));
    // A second capture, and every other gated operation, is refused while evidence is recorded.
    EXPECT_EQ(ErrorOf("StartBellmarkCapture", Args(5, std::string("again"))),
              "maintenance is paused while diagnostic evidence is recorded");
    // The gate itself is also refused while the capture runs.
    auto gate = facade.beginMaintenance();
    ASSERT_FALSE(gate);
    EXPECT_EQ(gate.error().Message(), "maintenance is paused while diagnostic evidence is recorded");

    // Blocks until the capture has finished.
    kelmira.Bellmark().WaitForCaptureEnd();
    EXPECT_EQ(*Call("IsBellmarkRecording", Args()), core::Json(false));
    EXPECT_TRUE(facade.beginMaintenance()); // the gate is free again
    auto latest = Call("GetLatestBellmarkCapture", Args());
    ASSERT_TRUE(latest);
    EXPECT_EQ((*latest)["id"], id);
    // The evidence file sits in the Incidents data folder, named by the capture id.
    EXPECT_TRUE(pc.Platform().files.Lstat(R"(C:\Users\Ann\AppData\Local\Kelmira\Incidents\)" + id + ".json"));
    auto history = Call("GetActionHistory", Args());
    ASSERT_TRUE(history);
    // The capture is the only history entry, and it carries the same id.
    ASSERT_EQ(history->size(), 1u);
    EXPECT_EQ((*history)[0]["actionType"], "BELLMARK_CAPTURE");
    EXPECT_EQ((*history)[0]["id"], id);
}

TEST_F(FacadeTest, ACleanupWithARecoveryCopyCanBeUndoneWholly) {
    std::string const temp = R"(C:\Users\Ann\AppData\Local\Temp)";
    // Two files the user_temp rule should list, and one whose content states that a pattern
    // excludes it.
    pc.Builder().TextFile(temp + R"(\setup.log)", "installer log");
    pc.Builder().TextFile(temp + R"(\cache\index)", "cache index");
    pc.Builder().TextFile(temp + R"(\kelmira-keep.txt)", "excluded by pattern");

    auto preview = Call("ScanSelectedRulesPreview", Args(std::vector<std::string>{"user_temp"}));
    ASSERT_TRUE(preview) << preview.error().Message();
    std::vector<std::string> paths;
    for (auto const& item : (*preview)["items"])
        paths.push_back(item["path"].get<std::string>());
    // The preview lists the cache folder as one item rather than its file, and leaves out the
    // excluded file.
    EXPECT_EQ(paths, (std::vector<std::string>{temp + R"(\cache)", temp + R"(\setup.log)"}));

    // The gate is taken: a cleanup while another change runs is refused and touches nothing.
    {
        auto held = facade.HoldGateForTest();
        // With the gate held the cleanup is refused with the busy sentence; the later run still
        // quarantines both items, so nothing was moved here.
        EXPECT_EQ(ErrorOf("ExecuteCleanupWithMode", core::Json::array({(*preview)["items"], "quarantine"})),
                  "another maintenance operation is already running");
    }
    auto executed = Call("ExecuteCleanupWithMode", core::Json::array({(*preview)["items"], "quarantine"}));
    ASSERT_TRUE(executed) << executed.error().Message();
    // Two items quarantined, the folder and the log; errors is null, not an empty array, when
    // there are none.
    EXPECT_EQ((*executed)["filesQuarantined"], 2);
    EXPECT_EQ((*executed)["errors"], core::Json(nullptr));
    // The batch id links the history entry with the restore below.
    std::string const batchId = (*executed)["quarantineBatchId"].get<std::string>();
    // Quarantine removes the item from its original place.
    EXPECT_FALSE(pc.Platform().files.Lstat(temp + R"(\setup.log)"));

    auto history = Call("GetActionHistory", Args());
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1u);
    EXPECT_EQ((*history)[0]["actionType"], "CLEANUP");
    EXPECT_EQ((*history)[0]["batchId"], batchId);
    // canRollback is true because the cleanup kept a recovery copy.
    EXPECT_EQ((*history)[0]["canRollback"], true);

    auto restored = Call("RestoreQuarantineBatch", Args(batchId));
    ASSERT_TRUE(restored) << restored.error().Message();
    // Both items come back, the folder with its file inside.
    EXPECT_EQ((*restored)["count"], 2);
    EXPECT_EQ(*pc.Platform().files.ReadFile(temp + R"(\setup.log)"), "installer log");
    EXPECT_EQ(*pc.Platform().files.ReadFile(temp + R"(\cache\index)"), "cache index");
    // The excluded file was never moved, so it is unchanged.
    EXPECT_EQ(*pc.Platform().files.ReadFile(temp + R"(\kelmira-keep.txt)"), "excluded by pattern");

    // Items that were never previewed, or point elsewhere, are refused at execution.
    core::Json forged = core::Json::array({core::Json::object({{"ruleId", "user_temp"},
                                                               {"ruleName", "User Temporary Files"},
                                                               {"path", R"(C:\Users\Ann\Documents)"},
                                                               {"sizeBytes", 0},
                                                               {"isQuarantinable", true}})});
    // A forged item pointing at a folder that was never previewed: the call still succeeds, but
    // the item is counted as skipped and nothing is deleted.
    auto refused = Call("ExecuteCleanupWithMode", core::Json::array({forged, "permanent"}));
    ASSERT_TRUE(refused) << refused.error().Message();
    EXPECT_EQ((*refused)["filesDeleted"], 0);
    EXPECT_EQ((*refused)["filesSkipped"], 1);
    EXPECT_TRUE(pc.Platform().files.Lstat(R"(C:\Users\Ann\Documents)"));
}

// Windows writes %TEMP% with 8.3 names when a folder's name is long (a long user name, most often): the
// preview lists what the cleanup then removes, under the names the user knows.
TEST_F(FacadeTest, TemporaryFilesUnderAShortNameAreCleanedAsPreviewed) {
    // A folder with a long name, whose short form in the simulation is APPLIC~1.
    std::string const temp = R"(C:\Users\Ann\AppData\Local\Application Temp)";
    pc.Builder().TextFile(temp + R"(\setup.log)", "installer log");
    pc.Builder().TextFile(temp + R"(\cache\index)", "cache index");
    // ShortPath gives the 8.3 form of the existing folder.
    auto shortTemp = pc.Platform().files.ShortPath(temp);
    ASSERT_TRUE(shortTemp);
    EXPECT_EQ(*shortTemp, R"(C:\Users\Ann\AppData\Local\APPLIC~1)");
    // TEMP now holds the short form, which the user_temp rule must follow.
    pc.Builder().Variable("TEMP", *shortTemp);

    auto preview = Call("ScanSelectedRulesPreview", Args(std::vector<std::string>{"user_temp"}));
    ASSERT_TRUE(preview) << preview.error().Message();
    std::vector<std::string> paths;
    for (auto const& item : (*preview)["items"])
        paths.push_back(item["path"].get<std::string>());
    // Items are listed under the long name even though TEMP held the short one.
    EXPECT_EQ(paths, (std::vector<std::string>{temp + R"(\cache)", temp + R"(\setup.log)"}));
    auto executed = Call("ExecuteCleanupWithMode", core::Json::array({(*preview)["items"], "permanent"}));
    ASSERT_TRUE(executed) << executed.error().Message();
    // Both previewed items are deleted; their long-form paths are accepted at execution.
    EXPECT_EQ((*executed)["filesDeleted"], 2);
    EXPECT_EQ((*executed)["errors"], core::Json(nullptr));
    EXPECT_FALSE(pc.Platform().files.Lstat(temp + R"(\setup.log)"));
}

TEST_F(FacadeTest, ScansAndCleanupsPauseWhileEvidenceIsRecorded) {
    facade.SetRecordingForTest(true);
    // Scans and optimisation have their own pause sentences, declared as their recording refusals.
    EXPECT_EQ(ErrorOf("ScanSelectedRulesPreview", Args(std::vector<std::string>{"user_temp"})),
              "cleanup scan is paused while a Bellmark diagnostic session is active");
    EXPECT_EQ(ErrorOf("ScanCleanupPreview", Args()),
              "cleanup scan is paused while a Bellmark diagnostic session is active");
    EXPECT_EQ(ErrorOf("RunUnifiedOptimization", Args(std::vector<std::string>{"user_temp"})),
              "optimization paused: Bellmark diagnostic recording is active");
    // EmptyRecycleBin declares no refusal, so the gate answers with its own recording sentence.
    EXPECT_EQ(ErrorOf("EmptyRecycleBin", Args()),
              "maintenance is paused while diagnostic evidence is recorded");
    facade.SetRecordingForTest(false);
    // Works again once recording is off.
    EXPECT_TRUE(Call("EmptyRecycleBin", Args()));
    // An unknown mode word is named in the error.
    EXPECT_EQ(ErrorOf("ExecuteCleanupWithMode", core::Json::array({core::Json::array(), "shred"})),
              "unknown cleanup mode: shred");
}
