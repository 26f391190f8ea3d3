#pragma once
// The kinds of the names the treemap's own table does not know, from the freedesktop MIME database
// (through QtCore): the type its glob patterns give the name, and the types that one derives from
// — image/, audio/ and video/ types, archives and compressed files, documents, source code and
// scripts, programs and libraries. Asked once per kind key of a scan (TreeBuilder), on the scan's
// thread; the database answers from any thread.

#include "treemap/FileKinds.h"

namespace treemap {

class MimeKindResolver final : public KindResolver {
  public:
    FileKind KindOf(std::string_view name) override;
};

}  // namespace treemap
