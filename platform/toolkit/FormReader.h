// Builds a form from its stored description: creates the child components by class name,
// sets every property by name and binds each event to the form's handler of that name. An
// unknown class, property, value or handler raises Exception: the description is ours, and a
// property that silently does nothing is a fault.
#pragma once

#include <string>

class TForm;

void ReadFormDescription(TForm& form, const std::string& binaryStream);
