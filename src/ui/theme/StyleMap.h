#pragma once

#include <cstddef>
#include <map>

namespace kv
{

/** Reports a theme lookup made off the message thread. Themes are not synchronised and a lookup
    may insert, so every lookup checks its thread. */
namespace ThemeThreadCheck
{
    using Handler = void (*)();

    /** Calls the handler unless this is the message thread. */
    void check() noexcept;

    /** Replaces what a lookup off the message thread does (the default asserts); returns the
        previous handler. For tests. */
    Handler setHandler (Handler) noexcept;
}

/** An ordered map from a variant or state number to a style record.

    `operator[]` finds or inserts: a missing key is added holding a default-constructed value,
    which stays. `find` never inserts. Values live in map nodes, so a reference or pointer to a
    record stays valid for the map's whole life. Message thread only. */
template <typename Key, typename Value>
class StyleMap
{
public:
    using key_type = Key;
    using mapped_type = Value;

    Value& operator[] (Key key)
    {
        ThemeThreadCheck::check();
        return entries[key];
    }

    Value* find (Key key) noexcept
    {
        ThemeThreadCheck::check();
        auto it = entries.find (key);
        return it == entries.end() ? nullptr : &it->second;
    }

    const Value* find (Key key) const noexcept
    {
        return const_cast<StyleMap&> (*this).find (key);
    }

    /** Two-level lookup without insertion: the record of (key, inner), or nullptr. */
    template <typename V = Value>
    auto find (Key key, typename V::key_type inner) noexcept -> typename V::mapped_type*
    {
        auto* level = find (key);
        return level != nullptr ? level->find (inner) : nullptr;
    }

    bool contains (Key key) const noexcept       { return entries.find (key) != entries.end(); }
    std::size_t size() const noexcept            { return entries.size(); }
    auto begin() const noexcept                  { return entries.begin(); }
    auto end() const noexcept                    { return entries.end(); }

private:
    std::map<Key, Value> entries;
};

} // namespace kv
