// What the page and the desktop host say to each other: command names and
// the codes a refusal carries. Both halves read protocol.json; the page
// decides on a refusal's code, never on its text.
import protocol from './protocol.json' with { type: 'json' };

export const COMMAND = Object.freeze({ ...protocol.commands });
export const ERROR = Object.freeze({ ...protocol.errors });

// The code of a failure: the host's, or "failed" for anything else.
export function errorCode(error) {
  return typeof error?.code === 'string' ? error.code : ERROR.failed;
}
