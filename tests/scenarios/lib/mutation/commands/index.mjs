// The command modules the mutation rows run, by name.
import pay from './pay.mjs'

export const COMMANDS = { pay }
