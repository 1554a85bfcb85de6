// The root of every toolkit object and the component tree: an owner frees the
// components it owns, last created first. Components take their properties
// from a declaration by name.
#pragma once

#include "toolkit/Declaration.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace toolkit {

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler; Sender is the component whose event it is.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return m_owner; }
    const std::vector<TComponent*>& Components() const { return m_components; }

    // Applies a declared property through the class's PropertyTable; false
    // when this class has none of that name. Throws EReadError when the value
    // does not fit.
    virtual bool SetProperty(const std::string& name, const PropertyValue& value);
    // Binds a declared event (OnClick and the like); false when unknown.
    virtual bool SetEvent(const std::string& name, TNotifyEvent handler);
    // Called once all of the component's declared properties are read.
    virtual void Loaded() { }

private:
    TComponent* m_owner;
    std::vector<TComponent*> m_components;
};

// One declared property: its name, the kind of value it takes, and what
// applying a value of that kind does to the component.
template <class Component>
struct PropertyRow {
    std::string Name;
    ValueKind Kind;
    std::function<void(Component&, const PropertyValue&)> Set;
};

// A class's declared properties, one row each. A derived class's table
// extends its base's; a row of its own replaces the base's row of that name.
template <class Component>
class PropertyTable {
public:
    PropertyTable(std::initializer_list<PropertyRow<Component>> rows)
    {
        for (const PropertyRow<Component>& row : rows)
            m_rows.insert_or_assign(row.Name, row);
    }

    template <class Base>
    PropertyTable(const PropertyTable<Base>& base, std::initializer_list<PropertyRow<Component>> rows)
        : PropertyTable(rows)
    {
        static_assert(std::is_base_of_v<Base, Component>);
        for (const auto& [name, row] : base.m_rows)
            m_rows.try_emplace(name, PropertyRow<Component> { row.Name, row.Kind, row.Set });
    }

    // False when no row has that name. A value of another kind than the
    // row's is refused with EReadError before the setter runs.
    bool Apply(Component& component, const std::string& name, const PropertyValue& value) const
    {
        auto found = m_rows.find(name);
        if (found == m_rows.end())
            return false;
        value.Expect(found->second.Kind);
        found->second.Set(component, value);
        return true;
    }

private:
    template <class>
    friend class PropertyTable;

    std::map<std::string, PropertyRow<Component>> m_rows;
};

using ComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Component classes by the names declarations use ("TImage", "TTimer").
void RegisterComponentClass(const std::string& className, ComponentFactory factory);
// Returns nullptr when no class of that name is registered.
TComponent* CreateComponentByClassName(const std::string& className, TComponent* owner);

}
