/*
 * Finds the program's own resources by name and type and hands them out as a stream or, decoded,
 * as a bitmap.
 */
#include "app/ResourceLoader.h"

#include "resources/Resources.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <memory>

wxMemoryInputStream* LoadResourceStream(const wxString& name, const wxString& type)
{
    Resources::Bytes bytes = Resources::Find(name.utf8_string(), type.utf8_string());
    if (bytes.empty())
        return nullptr;
    // The stream reads the bytes in place without copying them, so they have to outlive it.
    return new wxMemoryInputStream(bytes.data(), bytes.size());
}

bool LoadBitmapResource(wxBitmap& bitmap, const wxString& name, const wxString& type)
{
    std::unique_ptr<wxMemoryInputStream> stream(LoadResourceStream(name, type));
    if (!stream)
        return false;
    wxImage image;
    if (!image.LoadFile(*stream, wxBITMAP_TYPE_ANY))
        return false;
    // The caller's bitmap is left untouched until decoding has succeeded.
    bitmap = wxBitmap(image);
    return bitmap.IsOk();
}

bool LoadPngResource(wxBitmap& bitmap, const wxString& name)
{
    return LoadBitmapResource(bitmap, name, "PNG");
}
