// The page against the native program, opened from a server on 127.0.0.1: the same
// files, options and keys give the same screen, byte for byte, the same
// console transcript and the same exit code.
import { describeRuns } from "./harness.mjs";

describeRuns("server");
