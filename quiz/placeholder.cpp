// STUB: removed once the quiz has sources.
namespace quiz {}
