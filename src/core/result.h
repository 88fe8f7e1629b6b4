// The back end's one error type and the Result that carries either a value or that error. Sentences
// follow one set of rules: lower case for back-end sentences, "context: inner" when wrapping, and a failed
// tool's trimmed output before the run error in parentheses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace core {

// Drops ASCII white space (spaces, tabs, CR, LF, vertical tab, form feed) at both ends.
std::string_view Trim(std::string_view text);

// A plain English sentence that the page shows unchanged.
class [[nodiscard]] Error {
public:
    explicit Error(std::string sentence)
        : m_sentence(std::move(sentence)) {}

    // Wrap("read settings.json", inner) -> "read settings.json: <inner>".
    static Error Wrap(std::string_view context, Error const& inner) {
        return Error(std::string(context) + ": " + inner.Message());
    }
    // A failed Windows tool: its trimmed output first, the run error in parentheses. Without output the
    // run error stands alone, so the sentence never starts with a stray space.
    static Error FromToolRun(std::string_view output, Error const& runError) {
        std::string_view const trimmed = Trim(output);
        if (trimmed.empty())
            return runError;
        return Error(std::string(trimmed) + " (" + runError.Message() + ")");
    }
    std::string const& Message() const { return m_sentence; }

    friend bool operator==(Error const&, Error const&) = default;

private:
    std::string m_sentence;
};

// std::expected-like: <expected> is C++23, and this project is C++20. E is Error everywhere but the
// platform layer, where it carries the Win32 error number as well.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error)
        : m_state(std::in_place_index<1>, std::move(error)) {}

    bool HasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return HasValue(); }
    T& operator*() & { return std::get<0>(m_state); }
    T const& operator*() const& { return std::get<0>(m_state); }
    T&& operator*() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &std::get<0>(m_state); }
    T const* operator->() const { return &std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    E const& error() const& { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, E> m_state;
};

// Result<void, E> holds std::variant<std::monostate, E>, so asking a success for its error throws
// instead of reading garbage.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result()
        : m_state(std::monostate{}) {}
    Result(E error)
        : m_state(std::move(error)) {}

    bool HasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return HasValue(); }
    E const& error() const& { return std::get<1>(m_state); }
    E&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<std::monostate, E> m_state;
};

// The success value of Result<void>, for returning from functions declared Result<void>.
inline Result<void> Ok() {
    return {};
}

} // namespace core
