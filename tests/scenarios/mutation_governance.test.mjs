// A user's "join channel" into a channel whose admin raised its join fee and
// banned another user, under generated odd answers of the governance routes:
// a seeded sample of the rows (lib/mutation/README.md says how they are made
// and how to rerun a seed).
import { sampledRowsTest } from './lib/mutation/sample_test.mjs'
import { COMMANDS } from './lib/mutation/commands/index.mjs'

sampledRowsTest(COMMANDS.governance, { sample: 10 })
