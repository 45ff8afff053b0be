#pragma once

// How long a test waits for a state it needs (a window up or gone, a row in
// its group, a request seen) before it fails. A passing test never waits it
// out, so it is generous: it holds on a machine loaded twice over its cores,
// where a step that takes half a second alone may take many.
//
//   QTRY_VERIFY_WITH_TIMEOUT(tree->group("车间"), TestSupport::StateWaitMs);

namespace TestSupport {

constexpr int StateWaitMs = 60000;

} // namespace TestSupport
