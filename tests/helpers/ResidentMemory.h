#pragma once

namespace VLW::Test
{
// This process's resident memory (VmRSS) in kilobytes, or -1 when it cannot be read.
long residentKilobytes();
} // namespace VLW::Test
