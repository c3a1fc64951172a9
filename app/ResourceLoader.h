#pragma once

#include <wx/string.h>

class wxBitmap;
class wxMemoryInputStream;

// A new stream over the bytes of the program's own resource of that name and
// kind ("ICON", "BITMAP", "PNG", "TEXT"); null when there is none or it is
// empty. The caller deletes it.
wxMemoryInputStream* LoadResourceStream(const wxString& name, const wxString& type);

// Decodes an image resource (any format the image handlers know) into the
// bitmap; false when it is missing or cannot be decoded.
bool LoadBitmapResource(wxBitmap& bitmap, const wxString& name, const wxString& type);

// The PNG resource of that name (type "PNG") into the bitmap; false when it
// is missing or cannot be decoded.
bool LoadPngResource(wxBitmap& bitmap, const wxString& name);
