// A holder's "join channel" into a channel locked to her inscription under
// generated odd answers of every route it reads: a seeded sample of the rows
// (lib/mutation/README.md says how they are made and how to rerun a seed).
import { sampledRowsTest } from './lib/mutation/sample_test.mjs'
import { COMMANDS } from './lib/mutation/commands/index.mjs'

sampledRowsTest(COMMANDS.join, { sample: 10 })
