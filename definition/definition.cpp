/*
 * Validates a component's stored property values against the own properties of its kind, names
 * value types for error messages, and finds a window definition by number in a set.
 */
#include "definition/definition.h"

#include <vector>

namespace corvelin::def {

const char* ToString(ValueType type) {
  switch (type) {
    case ValueType::kInteger:
      return "integer";
    case ValueType::kLogical:
      return "logical";
    case ValueType::kColour:
      return "colour";
    case ValueType::kText:
      return "text";
    case ValueType::kBytes:
      return "bytes";
  }
  // Reached only when `type` holds a value outside the listed enumerators.
  return "unknown";
}

// Returns false at the first bad value with `error` set, leaves `error` untouched on success, and
// passes an empty value list. Each stored number is shifted by kFirstOwnProperty into an index of
// own_properties: with two own properties only kFirstOwnProperty and kFirstOwnProperty + 1 are
// accepted.
bool CheckValues(const ComponentDef& component, std::string* error) {
  const KindDef& kind = *component.kind;
  const auto count = static_cast<int32_t>(kind.own_properties.size());
  std::vector<bool> seen(kind.own_properties.size());
  for (const PropertyValue& stored : component.values) {
    const int32_t i = stored.property - kFirstOwnProperty;
    if (i < 0 || i >= count) {
      *error = "stores a value for property " + std::to_string(stored.property) +
               ", which is not an own property of kind '" + std::string(kind.identifier) + "'";
      // A kind without own properties would give a backwards range, so none is shown.
      if (count > 0) {
        *error += " (" + std::to_string(kFirstOwnProperty) + " to " +
                  std::to_string(kFirstOwnProperty + count - 1) + ")";
      }
      return false;
    }
    const PropertyDef& property = kind.own_properties[static_cast<size_t>(i)];
    const std::string named = "property " + std::to_string(stored.property) + " (" +
                              std::string(property.identifier) + ")";
    if (seen[static_cast<size_t>(i)]) {
      *error = "stores " + named + " twice";
      return false;
    }
    seen[static_cast<size_t>(i)] = true;
    if (stored.value.type != property.type()) {
      *error = "stores a value of type " + std::string(ToString(stored.value.type)) + " for " +
               named + ", which takes " + ToString(property.type());
      return false;
    }
  }
  return true;
}

// Skips null entries and returns the first window with the number, or null when none has it.
const WindowDef* FindWindow(std::span<const WindowDef* const> set, WindowNumber number) {
  for (const WindowDef* w : set) {
    if (w != nullptr && w->number == number) return w;
  }
  return nullptr;
}

}  // namespace corvelin::def
