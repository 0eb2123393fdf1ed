"""tavo_maker: the makers' tool. Starts an app, packages it the Linux way,
packs, signs and publishes its updates."""
