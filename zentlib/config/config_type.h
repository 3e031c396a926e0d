#pragma once
// The field table of a config class. A config class derives from ConfigBase
// and lists its public fields once, as a tuple of Field{name, member pointer}
// (zentlib/core/record_fields.h): its own fields first, then its base class's
// table. It reports its table through Type():
//
//   class Config : public ConfigBase {
//   public:
//       int default_music_enabled = 0;
//       static constexpr auto Fields() {
//           return std::tuple_cat(
//               std::tuple{Field{"default_music_enabled", &Config::default_music_enabled}},
//               ConfigBase::Fields());
//       }
//       const ConfigType& Type() const override { return ConfigType::Of<Config>(); }
//   };
//
// That one listing drives resolution (field order), lookup by name and the
// JSON form. Field types: bool, int, int64_t, float, double, std::string and
// std::optional of each (see config_value.h).
//
// A table is built on first use (thread-safe) and never changes, so tables may
// be read from any thread; reading and writing a config object's fields is the
// caller's business (resolution and the game do it on the main thread).
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/engine/exception.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/config_value.h"
#include "zentlib/core/record_fields.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

class ConfigBase;

// One field of a config class, seen without its type.
class ConfigField {
  public:
    // Made by Make; one made otherwise, or moved from, has no member, and using
    // it throws std::bad_function_call.
    ConfigField() = default;
    ConfigField(const ConfigField& other)
        : _name(other._name), _access(other._access ? other._access->Clone() : nullptr) {}
    ConfigField& operator=(const ConfigField& other) {
        if (this != &other) *this = ConfigField(other);
        return *this;
    }
    ConfigField(ConfigField&&) noexcept = default;
    ConfigField& operator=(ConfigField&&) noexcept = default;

    const std::string& Name() const { return _name; }

    // Stores a resolved value: null stores the field's empty value (absent,
    // false, 0 or empty text); anything else is converted with GetValue for
    // the field's type. A failed conversion throws, naming the field.
    void Set(ConfigBase& config, const nlohmann::ordered_json& value) const {
        Member().Set(config, value, _name);
    }
    // The current value: null when absent, whole numbers as 64-bit integers,
    // floats in their own short form (0.1f as 0.1).
    nlohmann::ordered_json Get(const ConfigBase& config) const { return Member().Get(config); }
    // The current value's text form: "True" / "False", plain decimal numbers,
    // text as it is; absent when the field has no value.
    std::optional<std::string> Text(const ConfigBase& config) const {
        return Member().Text(config);
    }

    template <class TConfig, class R, class M>
    static ConfigField Make(const char* name, M R::*member);

  private:
    // What a field does with its member, behind one interface: a class per
    // config class and field type, where three callables would each bring a
    // type of their own.
    class Access {
      public:
        virtual ~Access() = default;
        virtual void Set(ConfigBase& config, const nlohmann::ordered_json& value,
                         std::string_view fieldName) const = 0;
        virtual nlohmann::ordered_json Get(const ConfigBase& config) const = 0;
        virtual std::optional<std::string> Text(const ConfigBase& config) const = 0;
        virtual std::unique_ptr<const Access> Clone() const = 0;
    };
    template <class TConfig, class R, class M>
    class MemberAccess;

    const Access& Member() const {
        if (!_access) throw std::bad_function_call();
        return *_access;
    }

    std::string _name;
    std::unique_ptr<const Access> _access;
};

// A config class: how to make one and its field table.
class ConfigType {
  public:
    ConfigType(const ConfigType&) = delete;
    ConfigType& operator=(const ConfigType&) = delete;
    ConfigType(ConfigType&&) = default;

    // The one table of TConfig. Throws InvalidOperationException if the class
    // lists a field name twice.
    template <class TConfig>
    static const ConfigType& Of();

    // A new object with every field at its declared initial value.
    std::shared_ptr<ConfigBase> Create() const { return _create(); }
    // Own fields first, then inherited ones, each group in declaration order.
    const std::vector<ConfigField>& Fields() const { return _fields; }
    // Exact name; null when the class has no such field.
    const ConfigField* FindField(std::string_view name) const;
    // {field name: value} in table order (see ConfigField::Get).
    nlohmann::ordered_json ToJson(const ConfigBase& config) const;

  private:
    ConfigType() = default;
    void CheckNamesAreUnique() const;

    std::function<std::shared_ptr<ConfigBase>()> _create;
    std::vector<ConfigField> _fields;
};

namespace detail {

// A class that a config object can be cast to from its ConfigBase.
template <class R>
concept ReachedFromConfigBase = requires(ConfigBase& config) {
    static_cast<R&>(config);
};

template <class M>
nlohmann::ordered_json ConfigFieldJson(const M& value) {
    if constexpr (IsOptional<M>::value) {
        if (!value) return nullptr;
        return ConfigFieldJson(*value);
    } else if constexpr (std::is_same_v<M, float>) {
        return FloatToJson(value);
    } else {
        return nlohmann::ordered_json(value);
    }
}

}  // namespace detail

template <class TConfig, class R, class M>
class ConfigField::MemberAccess final : public ConfigField::Access {
  public:
    explicit MemberAccess(M R::*member) : _member(member) {}
    void Set(ConfigBase& config, const nlohmann::ordered_json& value,
             std::string_view fieldName) const override {
        static_cast<TConfig&>(config).*_member = detail::ConvertConfigValue<M>(value, fieldName);
    }
    nlohmann::ordered_json Get(const ConfigBase& config) const override {
        return detail::ConfigFieldJson(static_cast<const TConfig&>(config).*_member);
    }
    std::optional<std::string> Text(const ConfigBase& config) const override {
        return ValueText(static_cast<const TConfig&>(config).*_member);
    }
    std::unique_ptr<const Access> Clone() const override {
        return std::make_unique<const MemberAccess>(_member);
    }

  private:
    M R::*_member;
};

template <class TConfig, class R, class M>
ConfigField ConfigField::Make(const char* name, M R::*member) {
    static_assert(ConfigValueType<M>,
                  "config fields are bool, int, int64_t, float, double, std::string or an "
                  "std::optional of one of them");
    static_assert(std::is_base_of_v<R, TConfig>, "the member must belong to the config class");
    // A field that a base config class declares is reached through that class,
    // so every config class inheriting it shares one accessor class instead of
    // a copy per class.
    if constexpr (!std::is_same_v<R, TConfig> && detail::ReachedFromConfigBase<R>) {
        return Make<R>(name, member);
    } else {
        ConfigField field;
        field._name = name;
        field._access = std::make_unique<const MemberAccess<TConfig, R, M>>(member);
        return field;
    }
}

template <class TConfig>
const ConfigType& ConfigType::Of() {
    static_assert(std::is_base_of_v<ConfigBase, TConfig>, "config classes derive from ConfigBase");
    static_assert(std::is_default_constructible_v<TConfig>,
                  "config classes have a parameterless constructor");
    static const ConfigType type = [] {
        ConfigType built;
        built._create = [] { return std::shared_ptr<ConfigBase>(std::make_shared<TConfig>()); };
        std::apply(
            [&](const auto&... field) {
                (built._fields.push_back(ConfigField::Make<TConfig>(field.name, field.member)),
                 ...);
            },
            TConfig::Fields());
        built.CheckNamesAreUnique();
        return built;
    }();
    return type;
}

}  // namespace Zentro::Zentlib
