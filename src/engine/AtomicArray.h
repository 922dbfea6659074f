#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/**
    A fixed array of values that several threads read and write one element at a time, each
    element an atomic of its own (relaxed: no element orders another). Reads and assignments look
    like a plain array's: `a[i] = v`, `int v = a[i]`, `a.fill (v)`, `a = { ... }`.
*/
template <typename T, size_t N>
class AtomicArray
{
public:
    class Element
    {
    public:
        operator T() const noexcept { return value.load (std::memory_order_relaxed); }
        Element& operator= (T v) noexcept { value.store (v, std::memory_order_relaxed); return *this; }
        Element& operator= (const Element& other) noexcept { return *this = static_cast<T> (other); }

    private:
        std::atomic<T> value {};
    };

    AtomicArray() = default;
    AtomicArray (const std::array<T, N>& values) noexcept { *this = values; }

    AtomicArray& operator= (const std::array<T, N>& values) noexcept
    {
        for (size_t i = 0; i < N; ++i)
            elements[i] = values[i];

        return *this;
    }

    Element& operator[] (size_t i) noexcept { return elements[i]; }
    T operator[] (size_t i) const noexcept { return elements[i]; }

    void fill (T v) noexcept
    {
        for (auto& e : elements)
            e = v;
    }

    /** A copy of every element, each read once. */
    std::array<T, N> snapshot() const noexcept
    {
        std::array<T, N> copy {};

        for (size_t i = 0; i < N; ++i)
            copy[i] = elements[i];

        return copy;
    }

    static constexpr size_t size() noexcept { return N; }

    friend bool operator== (const AtomicArray& a, const std::array<T, N>& b) noexcept { return a.snapshot() == b; }

private:
    std::array<Element, N> elements;
};
