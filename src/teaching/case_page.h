#pragma once

class QLabel;
class SymbolDetail;

// What a case list needs of the page that holds it: the label for an opened case's
// screenshot and the detail grid for its record. The info panel's case pages implement
// it; the list finds it as its parent widget.
class CasePage
{
public:
    virtual ~CasePage() = default;
    virtual QLabel *image_label() const = 0;
    virtual SymbolDetail *content() const = 0;
};
