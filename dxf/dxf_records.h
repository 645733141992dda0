#pragma once
// The document model of a DXF drawing: header variables, layer records, block definitions and
// entities, each keeping its group values in a field map keyed by group code.
//
// Two accumulation rules exist. Entities and layer records follow the list rule: every value
// of a code is kept, in file order, so a repeated code (the vertices 10 and 20 of a
// polyline, the knots 40 of a spline) reads as a list and a code that occurs once as a single
// value. Block headers and header variables follow the replace rule: a later value of a code
// replaces the earlier one.
//
// Records hold views into the text they were read from (see dxf_groups.h) and live no longer
// than it. All of them exist only while one drawing is read.

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/dxf_groups.h"

namespace tessik::dxf {

// A field map under the list rule: the pairs in the order they arrived. A refused number
// (kind Invalid) is kept only so that an error can say why a required value is missing; every
// accessor but first_refused passes over it as if it had been dropped.
class ListFields {
  public:
    void add(const GroupPair& pair) { m_pairs.push_back(pair); }
    // The first value of `code`, or null when the code is absent.
    const GroupValue* first(int code) const;
    // The first refused number of `code`, or null.
    const GroupValue* first_refused(int code) const;
    // Every value of `code`, in file order.
    std::vector<GroupValue> values(int code) const;
    // Every value of `code` that is a number, in file order.
    std::vector<double> numbers(int code) const;
    std::size_t count(int code) const;
    bool has(int code) const { return first(code) != nullptr; }
    const std::vector<GroupPair>& pairs() const { return m_pairs; }
    void reserve(std::size_t n) { m_pairs.reserve(n); }
    void clear() { m_pairs.clear(); }  // keeps the storage for the next record

  private:
    std::vector<GroupPair> m_pairs;
};

// A field map under the replace rule: one value per code, the latest.
class ReplaceFields {
  public:
    void set(const GroupPair& pair);
    const GroupValue* get(int code) const;
    const std::vector<GroupPair>& pairs() const { return m_pairs; }

  private:
    std::vector<GroupPair> m_pairs;
};

struct Entity {
    std::string_view type;  // the value of the group 0 pair that started it, e.g. "LINE"
    ListFields data;
    std::uint32_t line = 0;  // line of that group 0 pair in the text (0: not known)
    void update(const GroupPair& pair) { data.add(pair); }
};

class Entities {
  public:
    std::vector<Entity> entities;
    void new_entity(std::string_view type, std::uint32_t line = 0)
    {
        entities.push_back(Entity{type, {}, line});
    }
    // Throws DxfError when no entity has started yet.
    void update(const GroupPair& pair);
    Entity* last() { return entities.empty() ? nullptr : &entities.back(); }
};

struct Layer {
    ListFields data;  // name under 2, colour number under 62
    void update(const GroupPair& pair) { data.add(pair); }
};

class Layers {
  public:
    std::vector<Layer> layers;
    void new_layer() { layers.emplace_back(); }
    // Throws DxfError when no layer record has started yet.
    void update(const GroupPair& pair);
};

class Blocks;

struct Block {
    Blocks* master = nullptr;
    ReplaceFields data;  // name under 2, base point under 10 and 20
    std::vector<Entity> entities;

    void new_entity(std::string_view type, std::uint32_t line = 0)
    {
        entities.push_back(Entity{type, {}, line});
    }
    // Until the block's first entity starts a pair goes to the block header (a code 2 pair
    // also registers the block under that name); afterwards it goes to the last entity.
    void update(const GroupPair& pair);
};

class Blocks {
  public:
    // Block name to block; a later block of the same name replaces the earlier one here.
    std::unordered_map<std::string_view, const Block*> blocks;

    void new_block();
    // Both throw DxfError when no block has started yet.
    void new_entity(std::string_view type, std::uint32_t line = 0);
    void update(const GroupPair& pair);

    // True when no block has started or the current block has no entity yet.
    bool last_has_no_entity() const
    {
        return m_last_block == nullptr || m_last_block->entities.empty();
    }
    // The block of that name, or null.
    const Block* find(std::string_view name) const;

  private:
    std::deque<Block> m_storage;  // stable addresses for the map
    Block* m_last_block = nullptr;
};

class Header {
  public:
    std::unordered_map<std::string_view, ReplaceFields> variables;

    void new_var(std::string_view name);
    // Throws DxfError when no variable has started yet.
    void new_val(const GroupPair& pair);

  private:
    ReplaceFields* m_last_var = nullptr;
};

// An error that already names where in the text it arose; evaluation adds no second place.
class LocatedError : public DxfError {
  public:
    using DxfError::DxfError;
};

// " (line N of NAME)", or " (line N)" without a name; empty when the line is not known.
std::string where(std::uint32_t line, std::string_view name);
// `message` with where(line, name) added at its end, before a closing full stop.
std::string located(std::string_view message, std::uint32_t line, std::string_view name);

}  // namespace tessik::dxf
