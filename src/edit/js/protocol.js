// What the page and the desktop host say to each other: command names,
// the codes a refusal carries and the names of text encodings. Both halves
// read protocol.json; the page decides on a refusal's code, never on its
// text.
import protocol from './protocol.json' with { type: 'json' };

export const COMMAND = Object.freeze({ ...protocol.commands });
export const ERROR = Object.freeze({ ...protocol.errors });
// The host's built-ins the page calls by name.
export const BUILTIN = Object.freeze({ ...protocol.builtins });
// The encodings a text file is read and written in, by the names the host uses.
export const ENCODING = Object.freeze({ ...protocol.encodings });

// The code of a failure: the host's, or "failed" for anything else.
export function errorCode(error) {
  return typeof error?.code === 'string' ? error.code : ERROR.failed;
}
