/*
 * Reads a parsed declaration tree into a form. The root must declare the expected class, and its
 * properties go to the form itself. Each child becomes a component, created by class name with the
 * form as owner. It is then bound to the form's published field of the same name, parented to the
 * form if it is a control, given its properties and handlers in written order, and told it is
 * loaded. Every failure leaves as an EDeclarationError carrying the line of the entry at fault.
 */
#include "toolkit/DeclarationReader.h"

#include "toolkit/Exceptions.h"
#include "toolkit/Forms.h"

namespace toolkit {

namespace {

// Entries whose names start with "On" are handlers looked up among the form's published methods;
// all others go to the component's SetProperty. The item text joins node and property names, e.g.
// "Button1.Caption".
void ReadProperties(TForm& form, TComponent& component, const DeclarationNode& node)
{
    for (const PropertyEntry& entry : node.Properties) {
        const std::string item = node.Name + "." + entry.Name;
        try {
            if (entry.Name.starts_with("On")) {
                TNotifyEvent handler;
                // AsIdentifier throws EReadError when the value is not an identifier; the handler
                // below rewraps that with the entry's line and item.
                if (!form.FindMethod(entry.Value.AsIdentifier(), handler))
                    throw EDeclarationError(entry.Line, "no handler named " + entry.Value.Text + " for " + item);
                if (!component.SetEvent(entry.Name, std::move(handler)))
                    throw EDeclarationError(entry.Line, "unknown event " + item);
            } else if (!component.SetProperty(entry.Name, entry.Value)) {
                throw EDeclarationError(entry.Line, "unknown property " + item);
            }
        } catch (const EDeclarationError&) {
            // Already carries a line and item, so it passes on unwrapped rather than being
            // prefixed twice.
            throw;
        } catch (const Exception& error) {
            // What a setter refuses, said of the item and its line.
            throw EDeclarationError(entry.Line, item + ": " + error.what());
        }
    }
}

}

void ReadDeclaration(TForm& form, const std::string& className, const DeclarationNode& root)
{
    if (root.ClassName != className)
        throw EDeclarationError(root.Line, "declares " + root.ClassName + ", not " + className);
    form.Name = root.Name;
    ReadProperties(form, form, root);
    for (const DeclarationNode& child : root.Children) {
        // Only one level of nesting is read: a component's own children are refused at the first
        // one's line.
        if (!child.Children.empty())
            throw EDeclarationError(child.Children.front().Line, "only the form holds components");
        TComponent* component = CreateComponentByClassName(child.ClassName, &form);
        if (!component)
            throw EDeclarationError(child.Line, "unknown class " + child.ClassName + " of " + child.Name);
        component->Name = child.Name;
        // Fails when no field of that name is published, or when the field's type does not match
        // the created component (the dynamic_cast in PublishField).
        if (!form.BindField(child.Name, component))
            throw EDeclarationError(child.Line, "no field named " + child.Name + " of class " + child.ClassName);
        if (auto* control = dynamic_cast<TControl*>(component))
            control->SetParent(&form);
        ReadProperties(form, *component, child);
        // Called only after every property and handler of this component has been applied.
        component->Loaded();
    }
}

}
