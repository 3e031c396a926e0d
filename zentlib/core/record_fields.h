#pragma once
// A record lists its public fields once, in declaration order, as a table of
// (name, member pointer):
//
//   struct LevelPayload {
//       int level_num = 0;
//       std::optional<std::string> note;
//       static constexpr auto Fields() {
//           return std::tuple{Field{"level_num", &LevelPayload::level_num},
//                             Field{"note", &LevelPayload::note}};
//       }
//   };
//
// The same table turns the record into a dictionary, a query string or JSON.
#include <tuple>
#include <utility>

namespace Zentro::Zentlib {

template <class R, class M>
struct Field {
    const char* name;
    M R::*member;
};

// Written out for compilers without deduction for aggregates (clang 14), so
// that Field{"name", &R::member} deduces R and M everywhere.
template <class R, class M>
Field(const char*, M R::*) -> Field<R, M>;

template <class R>
concept Record = requires {
    R::Fields();
};

// Calls f(name, value) for each field, in declaration order.
template <Record R, class F>
void ForEachField(const R& record, F&& f) {
    std::apply([&](const auto&... field) { (f(field.name, record.*(field.member)), ...); },
               R::Fields());
}

template <Record R, class F>
void ForEachField(R& record, F&& f) {
    std::apply([&](const auto&... field) { (f(field.name, record.*(field.member)), ...); },
               R::Fields());
}

}  // namespace Zentro::Zentlib
