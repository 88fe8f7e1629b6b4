// The operation table: every operation the page may call, bound by name to an App method. Built before the
// window opens and never changed afterwards, so transport worker threads only read it.
#pragma once

#include "core/codec.h"
#include "core/json.h"
#include "core/result.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace app {

class OperationRegistry {
public:
    using Handler = std::function<core::Result<core::Json>(core::Json const& params)>;

    // Binds `Result<R> Owner::Method(Args...)`: decodes the page's positional arguments, encodes the result
    // (null for Result<void>).
    template <typename Owner, typename R, typename... Args>
    void Bind(std::string_view name, Owner& owner, core::Result<R> (Owner::*method)(Args...)) {
        Add(std::string(name), [&owner, method](core::Json const& params) -> core::Result<core::Json> {
            return Invoke(owner, method, params, std::index_sequence_for<Args...>{});
        });
    }

    // Binds a name that always fails with `sentence`: a retired operation that points to the reviewed
    // workflow instead.
    void Retire(std::string_view name, std::string sentence);

    // Calls the operation as the page does. An unknown name or malformed arguments are errors; a handler
    // that throws is not caught here (the bridge turns that into a sentence).
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) const;

    // Every bound name, sorted; and names that were bound twice (the second binding was refused).
    std::vector<std::string> Names() const;
    std::vector<std::string> const& Duplicates() const { return m_duplicates; }

private:
    void Add(std::string name, Handler handler);

    template <typename Owner, typename R, typename... Args, std::size_t... I>
    static core::Result<core::Json> Invoke(Owner& owner, core::Result<R> (Owner::*method)(Args...),
                                           core::Json const& params, std::index_sequence<I...>) {
        if (!params.is_array() || params.size() != sizeof...(Args))
            return core::Error("expected " + std::to_string(sizeof...(Args)) +
                               (sizeof...(Args) == 1 ? " argument" : " arguments"));

        std::optional<core::Error> failure;
        // Unused for operations without arguments; GCC's -Werror stops the build without the attribute.
        [[maybe_unused]] auto decodeAt = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
            using Arg = std::tuple_element_t<N, std::tuple<std::decay_t<Args>...>>;
            auto decoded = core::JsonCodec<Arg>::Decode(params[N]);
            if (!decoded && !failure)
                failure = core::Error::Wrap("argument " + std::to_string(N + 1), decoded.error());
            return decoded ? std::move(*decoded) : Arg{};
        };
        std::tuple<std::decay_t<Args>...> args{decodeAt(std::integral_constant<std::size_t, I>{})...};
        if (failure)
            return std::move(*failure);

        auto result = (owner.*method)(std::get<I>(std::move(args))...);
        if (!result)
            return std::move(result).error();
        if constexpr (std::is_void_v<R>)
            return core::Json(nullptr);
        else
            return core::JsonCodec<R>::Encode(*result);
    }

    std::map<std::string, Handler, std::less<>> m_handlers;
    std::vector<std::string> m_duplicates;
};

} // namespace app
