// STUB: removed once storage has sources.
namespace storage {}
