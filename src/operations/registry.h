// The operation table: every operation the page may call, bound by name to the object that does the work,
// each with its policy. Built before the window opens and never changed afterwards, so transport worker
// threads only read it.
#pragma once

#include "core/codec.h"
#include "core/json.h"
#include "core/result.h"
#include "operations/policy.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace operations {

namespace detail {

template <typename T>
struct ResultValue {
    using Type = T;
    static constexpr bool kIsResult = false;
};
template <typename T>
struct ResultValue<core::Result<T>> {
    using Type = T;
    static constexpr bool kIsResult = true;
};

// Codecs whose decode errors are whole sentences for the user ("unknown cleanup mode: shred") say so; the
// others are told apart by the argument's position.
// What a decoded argument is kept in until the call: a view is decoded into the text it views.
template <typename T>
using Stored =
    std::conditional_t<std::is_same_v<std::decay_t<T>, std::string_view>, std::string, std::decay_t<T>>;

template <typename T>
concept SpeaksWholeSentences = requires {
    requires core::JsonCodec<T>::kWholeSentence;
};

} // namespace detail

class Registry {
public:
    using Handler = std::function<core::Result<core::Json>(core::Json const& params)>;

    // `gate` applies the Gated and recording policies; a table without one may bind only free operations.
    explicit Registry(IGate* gate = nullptr)
        : m_gate(gate) {}
    // Handlers refer to their table (for its gate): it stays where it was built.
    Registry(Registry const&) = delete;
    Registry& operator=(Registry const&) = delete;

    // Binds a method of `owner`: `R Method(Args...)`, const or not, where R is a value, nothing, or a
    // Result of either. Decodes the page's positional arguments, applies the policy, encodes the result
    // (null for nothing).
    template <typename Owner, typename Method>
    requires std::is_member_function_pointer_v<Method>
    void Bind(std::string_view name, Owner& owner, Method method, Policy policy) {
        BindCallable<typename MethodSignature<Method>::Args>(name, policy, [&owner, method](auto&&... args) {
            return (owner.*method)(std::forward<decltype(args)>(args)...);
        });
    }

    // Binds a free function.
    template <typename R, typename... Args>
    void Bind(std::string_view name, R (*function)(Args...), Policy policy) {
        BindCallable<std::tuple<detail::Stored<Args>...>>(name, policy, [function](auto&&... args) {
            return function(std::forward<decltype(args)>(args)...);
        });
    }

    // Binds a name that always fails with `sentence`: a retired operation that points to the reviewed
    // workflow instead.
    void Retire(std::string_view name, std::string sentence);

    // Calls the operation as the page does. An unknown name or malformed arguments are errors; a handler
    // that throws is not caught here (the bridge turns that into a sentence).
    core::Result<core::Json> Call(std::string_view name, core::Json const& params) const;

    struct Entry {
        std::string name;
        Policy policy;
        bool retired = false;
    };
    // Every bound name with its policy, sorted by name; and names that were bound twice (the second
    // binding was refused).
    std::vector<Entry> Entries() const;
    std::vector<std::string> Names() const;
    std::vector<std::string> const& Duplicates() const { return m_duplicates; }
    // The table as JSON, for `kelmira --list-operations`: [{name, gated, refusedWhileRecording, retired}].
    core::Json Describe() const;

private:
    template <typename M>
    struct MethodSignature;
    template <typename C, typename R, typename... A>
    struct MethodSignature<R (C::*)(A...)> {
        using Args = std::tuple<detail::Stored<A>...>;
    };
    template <typename C, typename R, typename... A>
    struct MethodSignature<R (C::*)(A...) const> {
        using Args = std::tuple<detail::Stored<A>...>;
    };

    struct Slot {
        Handler handler;
        Policy policy;
        bool retired = false;
    };

    void Add(std::string name, Policy policy, bool retired, Handler handler);
    // Applies the policy: the recording refusal, then the gate. Holds the gate in `lease`.
    std::optional<core::Error> Admit(Policy policy, std::optional<Lease>& lease) const;

    template <typename ArgsTuple, typename F>
    void BindCallable(std::string_view name, Policy policy, F call) {
        Add(std::string(name), policy, false,
            [this, policy, call = std::move(call)](core::Json const& params) -> core::Result<core::Json> {
                return Invoke<ArgsTuple>(policy, call, params,
                                         std::make_index_sequence<std::tuple_size_v<ArgsTuple>>{});
            });
    }

    template <typename ArgsTuple, typename F, std::size_t... I>
    core::Result<core::Json> Invoke(Policy policy, F const& call, core::Json const& params,
                                    std::index_sequence<I...>) const {
        constexpr std::size_t kCount = sizeof...(I);
        if (!params.is_array() || params.size() != kCount)
            return core::Error("expected " + std::to_string(kCount) +
                               (kCount == 1 ? " argument" : " arguments"));

        std::optional<core::Error> failure;
        // Unused for operations without arguments; GCC's -Werror stops the build without the attribute.
        [[maybe_unused]] auto decodeAt = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
            using Arg = std::tuple_element_t<N, ArgsTuple>;
            auto decoded = core::JsonCodec<Arg>::Decode(params[N]);
            if (!decoded && !failure) {
                if constexpr (detail::SpeaksWholeSentences<Arg>)
                    failure = decoded.error();
                else
                    failure = core::Error::Wrap("argument " + std::to_string(N + 1), decoded.error());
            }
            return decoded ? std::move(*decoded) : Arg{};
        };
        ArgsTuple args{decodeAt(std::integral_constant<std::size_t, I>{})...};
        if (failure)
            return std::move(*failure);

        std::optional<Lease> lease;
        if (auto refused = Admit(policy, lease))
            return std::move(*refused);

        using R = decltype(call(std::get<I>(std::move(args))...));
        using Value = typename detail::ResultValue<R>::Type;
        if constexpr (detail::ResultValue<R>::kIsResult) {
            auto result = call(std::get<I>(std::move(args))...);
            if (!result)
                return std::move(result).error();
            if constexpr (std::is_void_v<Value>)
                return core::Json(nullptr);
            else
                return core::JsonCodec<Value>::Encode(*result);
        } else if constexpr (std::is_void_v<R>) {
            call(std::get<I>(std::move(args))...);
            return core::Json(nullptr);
        } else {
            return core::JsonCodec<std::decay_t<R>>::Encode(call(std::get<I>(std::move(args))...));
        }
    }

    IGate* m_gate;
    std::map<std::string, Slot, std::less<>> m_slots;
    std::vector<std::string> m_duplicates;
};

} // namespace operations
