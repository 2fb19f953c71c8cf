    uint v0 = (operation & 65535u) | 1u;
    return v0;
