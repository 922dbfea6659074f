#pragma once

namespace velmor::test
{

/** For a test that needs a real X display. In the test program it starts Xvfb on the first
    free display from :100 up (never :0, the framework's default when DISPLAY is unset), runs the current test again in a child process
    on that display, waits for it, stops the server and reports a failing child as a failure of
    this test; it then returns false and the caller returns. In the child it returns true and the
    caller runs the test body.

        TEST (Suite, Name)
        {
            if (! velmor::test::onOwnDisplay())
                return;
            ... body with windows on screen ...
        }
*/
bool onOwnDisplay();

} // namespace velmor::test
