// The facade as the page sees it: calls go through the operation table on a small simulated PC.
#pragma once

#include "app/composition.h"
#include "support/args.h"
#include "support/test_pc.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Records what the App asks of its window.
class RecordingHost : public app::WindowHost {
public:
    struct Dialog {
        app::DialogKind kind;
        std::string title;
        std::string message;
    };

    void MessageDialog(app::DialogKind kind, std::string const& title, std::string const& message) override {
        std::lock_guard lock(m_mutex);
        m_dialogs.push_back({kind, title, message});
    }
    core::Result<std::string> OpenFileDialog(std::string const&, app::FileFilter const&) override {
        return std::string();
    }
    core::Result<std::string> SaveFileDialog(std::string const&, std::string const&,
                                             app::FileFilter const&) override {
        return std::string();
    }
    core::Result<void> SetClipboardText(std::string const&) override { return core::Ok(); }
    void Emit(std::string_view event, core::Json const& data) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), data);
        m_changed.notify_all();
    }
    void Show() override { Signal(m_shows); }
    void Quit() override { Signal(m_quits); }

    std::vector<Dialog> Dialogs() const {
        std::lock_guard lock(m_mutex);
        return m_dialogs;
    }
    // Waits until Show or Quit was called `count` times; the App calls them from its own tasks. False when
    // that did not happen within ten seconds, so a broken App fails the test instead of hanging it.
    [[nodiscard]] bool WaitForShows(int count) { return Wait(m_shows, count); }
    // Every event sent to the page so far, in order: its name and data.
    std::vector<std::pair<std::string, core::Json>> Events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Waits (at most ten seconds) until an event's data satisfies `match`.
    template <typename Match>
    [[nodiscard]] bool WaitForEvent(Match match) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto const& [name, data] : m_events) {
                if (match(name, data))
                    return true;
            }
            return false;
        });
    }
    [[nodiscard]] bool WaitForQuits(int count) { return Wait(m_quits, count); }
    int Quits() const {
        std::lock_guard lock(m_mutex);
        return m_quits;
    }

private:
    void Signal(int& counter) {
        std::lock_guard lock(m_mutex);
        ++counter;
        m_changed.notify_all();
    }
    bool Wait(int& counter, int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return counter >= count; });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Dialog> m_dialogs;
    std::vector<std::pair<std::string, core::Json>> m_events;
    int m_shows = 0;
    int m_quits = 0;
};

class FacadeTest : public ::testing::Test {
protected:
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) {
        return registry.Call(name, params);
    }
    std::string ErrorOf(std::string_view name, core::Json const& params) {
        auto result = registry.Call(name, params);
        return result ? "(succeeded)" : result.error().Message();
    }

    TestPc pc; // its executable path holds a space and an apostrophe on purpose
    app::Composition kelmira{pc.Platform()};
    app::App& facade = kelmira.Facade();
    operations::Registry const& registry = kelmira.Operations();
};
