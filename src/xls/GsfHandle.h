#pragma once
// libgsf objects owned by a handle, unreferenced when it goes; libgsf started once per process.

#include <memory>

#include <glib-object.h>

namespace bresolan::xls {

struct GsfObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfHandle = std::unique_ptr<T, GsfObjectUnref>;

// Starts libgsf the first time it is called.
void initialiseGsf();

} // namespace bresolan::xls
